// tarvos-decode: runs NMEA captures through the program's own sentence
// splitter and decoder and prints, as one JSON object per line, what the
// decoder makes of every sentence.
//
//   tarvos-decode [--summary] [FILE...]
//
// Each FILE (standard input when none, or for "-") is one stream, decoded as
// on a fresh connection whose stream is already recognised as NMEA.
#include "tools/decode_run.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace {

using namespace tarvos::decode;

constexpr std::size_t ChunkSize = 64 * 1024;

constexpr std::string_view Usage =
    "Usage: tarvos-decode [--summary] [FILE...]\n"
    "Decodes NMEA captures as the program does and prints one JSON object per\n"
    "sentence. Reads standard input when no FILE is given or for \"-\".\n"
    "Each FILE is decoded as a stream of its own. The exit status is 1 when a\n"
    "FILE cannot be read or holds no NMEA sentence.\n"
    "  --summary   print only one line with the byte, sentence and kind counts\n"
    "\n"
    "Each line has the sentence's \"kind\" number and \"name\", and the record it\n"
    "filled. Satellites carry their constellation (\"System\") and, for NMEA 4.11\n"
    "receivers, the C/N0 of each signal they were reported on (\"Signals\").\n"
    "Kinds:\n";

// The kind numbers and names, six to a line, for the help text.
std::string KindList()
{
    std::string text;
    for (std::size_t i = 0; i < tarvos::SentenceKindText.size(); ++i) {
        char item[32];
        std::snprintf(item, sizeof item, "  %2zu %-6s", i,
                      i == 1 ? "echo" : std::string(tarvos::SentenceKindText[i]).c_str());
        text += item;
        if (i % 6 == 5 || i + 1 == tarvos::SentenceKindText.size()) {
            while (!text.empty() && text.back() == ' ')
                text.pop_back();
            text += '\n';
        }
    }
    return text;
}

} // namespace

int main(int argc, char** argv)
{
    bool summary = false;
    bool optionsEnd = false;
    std::vector<std::string> files;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (!optionsEnd && arg == "--") {
            optionsEnd = true;
        } else if (!optionsEnd && arg == "--summary") {
            summary = true;
        } else if (!optionsEnd && (arg == "--help" || arg == "-h")) {
            const std::string help = std::string(Usage) + KindList();
            std::fwrite(help.data(), 1, help.size(), stdout);
            return 0;
        } else if (!optionsEnd && arg.size() > 1 && arg[0] == '-') {
            std::fprintf(stderr, "tarvos-decode: unknown option %s\n", argv[i]);
            std::fwrite(Usage.data(), 1, Usage.size(), stderr);
            return 2;
        } else {
            files.emplace_back(arg);
        }
    }
    if (files.empty())
        files.emplace_back("-");

    TJsonOut out(stdout);
    TDecodeRun run(out, summary);
    std::vector<char> chunk(ChunkSize);
    int status = 0;
    const auto started = std::chrono::steady_clock::now();
    for (const std::string& name : files) {
        const bool standardInput = name == "-";
        std::FILE* in = standardInput ? stdin : std::fopen(name.c_str(), "rb");
        if (in == nullptr) {
            out.Flush();
            std::fprintf(stderr, "tarvos-decode: cannot read %s: %s\n", name.c_str(), std::strerror(errno));
            status = 1;
            continue;
        }
        run.BeginStream();
        std::size_t got = 0;
        while ((got = std::fread(chunk.data(), 1, chunk.size(), in)) > 0)
            run.Feed(std::string_view(chunk.data(), got));
        if (std::ferror(in)) {
            const int error = errno;
            out.Flush();
            std::fprintf(stderr, "tarvos-decode: cannot read %s: %s\n", standardInput ? "standard input" : name.c_str(),
                         std::strerror(error));
            status = 1;
        } else if (!run.StreamHadSentence()) {
            // Not an NMEA capture at all (a program, an image…): the NIL
            // records alone would look like a successful run.
            out.Flush();
            std::fprintf(stderr, "tarvos-decode: no NMEA sentence found in %s\n",
                         standardInput ? "standard input" : name.c_str());
            status = 1;
        }
        if (!standardInput)
            std::fclose(in);
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    if (summary)
        run.WriteSummary(seconds);
    out.Flush();
    return status;
}
