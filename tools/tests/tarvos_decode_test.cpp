// End-to-end tests of the tarvos-decode tool: the built program is run on the
// shared receiver captures and on hostile input.
#include "testing/nmea_text.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/wait.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <functional>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace {

namespace fs = std::filesystem;

// The outcome of one tool run. exitCode stays -1 when the shell could not be started. lines is out
// split at each LF, so a CR the tool wrote before LF would stay at the end of its line.
struct TRun {
    int exitCode = -1;
    std::string out, err;
    std::vector<std::string> lines;
};

// Reads a whole file as raw bytes. A file that cannot be opened gives an empty string, because
// inserting a buffer that yields nothing leaves the stream empty.
std::string ReadFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Single quotes make the shell pass a path with spaces or shell characters as one word.
std::string Quoted(const std::string& s) { return "'" + s + "'"; }

// A capture with every bare LF turned into CR LF, as the receiver sent it.
std::string WithCrLf(const std::string& text)
{
    // The extra room assumes about one added CR per 40 bytes; more CRs only make the string grow
    // again.
    std::string result;
    result.reserve(text.size() + text.size() / 40);
    for (std::size_t i = 0; i < text.size(); ++i) {
        // A LF already preceded by CR is left alone, so CR LF text passes unchanged. For example
        // "a\r\nb\n" becomes "a\r\nb\r\n", and applying this twice adds nothing more.
        if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r'))
            result.push_back('\r');
        result.push_back(text[i]);
    }
    return result;
}

std::string Checksummed(std::string_view body) { return tarvos::testing::Nmea(body); }

// Checks that text is exactly one JSON value.
class TJsonCheck {
public:
    // Parses one value from the first byte and then requires the cursor to stand at the very end.
    // No whitespace is skipped anywhere, so only compact JSON passes: "{ }" or a trailing newline
    // makes the text invalid.
    static bool Valid(std::string_view text)
    {
        TJsonCheck c(text);
        return c.Value() && c.at_ == text.size();
    }

private:
    explicit TJsonCheck(std::string_view t) : t_(t) {}
    // Advances the cursor only on a match, so a failed optional Eat leaves the position unchanged.
    bool Eat(char c)
    {
        if (at_ < t_.size() && t_[at_] == c) {
            ++at_;
            return true;
        }
        return false;
    }
    // substr clamps at the end of the text, so a word cut short, such as "tru" at the end, just
    // fails to match.
    bool Word(std::string_view w)
    {
        if (t_.substr(at_, w.size()) != w)
            return false;
        at_ += w.size();
        return true;
    }
    // Succeeds only when at least one digit was consumed.
    bool Digits()
    {
        const std::size_t from = at_;
        while (at_ < t_.size() && t_[at_] >= '0' && t_[at_] <= '9')
            ++at_;
        return at_ > from;
    }
    // Accepts an optional minus, then either a lone 0 or a run of digits, then an optional
    // fraction that must have digits, then an optional exponent with an optional sign. "-1.5e+3"
    // passes and "1." fails. A leading zero such as "05" stops after the 0, and the leftover 5
    // then fails in the caller, which needs a comma, a close or the end. Value sends every
    // unrecognised first byte here, so a stray letter fails for want of a digit.
    bool Number()
    {
        Eat('-');
        if (!Eat('0') && !Digits())
            return false;
        if (Eat('.') && !Digits())
            return false;
        if (Eat('e') || Eat('E')) {
            if (!Eat('+'))
                Eat('-');
            return Digits();
        }
        return true;
    }
    bool String()
    {
        if (!Eat('"'))
            return false;
        while (at_ < t_.size()) {
            // Raw control bytes below 0x20 are refused. Bytes of 0x80 and above pass here; the
            // ASCII check in ExpectJsonLines catches them instead.
            const auto c = static_cast<unsigned char>(t_[at_++]);
            if (c == '"')
                return true;
            if (c < 0x20)
                return false;
            if (c == '\\') {
                if (at_ >= t_.size())
                    return false;
                const char e = t_[at_++];
                if (e == 'u') {
                    for (int i = 0; i < 4; ++i, ++at_)
                        if (at_ >= t_.size() || !std::isxdigit(static_cast<unsigned char>(t_[at_])))
                            return false;
                } else if (std::string_view("\"\\/bfnrt").find(e) == std::string_view::npos) {
                    return false;
                }
            }
        }
        // The text ended before a closing quote.
        return false;
    }
    // An empty list closes at once. Otherwise items are separated by commas and the close must
    // follow the last one. A trailing comma as in "[1,]" fails, because the item parser then meets
    // the close character.
    template <typename Item>
    bool List(char close, Item item)
    {
        if (Eat(close))
            return true;
        do {
            if (!item())
                return false;
        } while (Eat(','));
        return Eat(close);
    }
    // Dispatches on the first byte. An object member is a string, a colon and a value, parsed
    // through the same List as array items.
    bool Value()
    {
        if (at_ >= t_.size())
            return false;
        switch (t_[at_]) {
        case '{': ++at_; return List('}', [this] { return String() && Eat(':') && Value(); });
        case '[': ++at_; return List(']', [this] { return Value(); });
        case '"': return String();
        case 't': return Word("true");
        case 'f': return Word("false");
        case 'n': return Word("null");
        default: return Number();
        }
    }
    // A view of the checked text, which must outlive the checker, and the cursor into it.
    std::string_view t_;
    std::size_t at_ = 0;
};

// The number after "key": in a JSON line.
double NumberAfter(const std::string& line, std::string_view key)
{
    // Finds the first occurrence of the quoted key followed straight by a colon; the leading quote
    // keeps "Dop" from matching inside "Pdop". A missing key records a failure and returns 0. A
    // value that is not a number, such as a quoted string, also leaves 0, because from_chars
    // parses nothing. Example: from {"Pdop":1.64,...} with key Pdop it returns 1.64.
    const std::string marker = "\"" + std::string(key) + "\":";
    const std::size_t at = line.find(marker);
    EXPECT_NE(at, std::string::npos) << key << " in " << line;
    double value = 0;
    if (at != std::string::npos)
        std::from_chars(line.data() + at + marker.size(), line.data() + line.size(), value);
    return value;
}

class DecodeTool : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        std::signal(SIGPIPE, SIG_IGN);   // a crashing tool must fail the test, not kill it
        // mkdtemp replaces the six X characters in place, so it needs the string's writable
        // buffer; it creates the directory only under a name not yet taken.
        std::string pattern = (fs::temp_directory_path() / "tarvos-decode-test-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
    }
    // Deletes the scratch directory together with every file the runs wrote into it.
    static void TearDownTestSuite() { fs::remove_all(dir_); }

    // Runs the tool with args; feed writes its standard input.
    static TRun Run(const std::string& args, const std::function<void(std::FILE*)>& feed)
    {
        // Every run writes to the same two files, so each run overwrites the previous one's output
        // and runs must stay sequential.
        const fs::path out = dir_ / "out", err = dir_ / "err";
        const std::string command =
            Quoted(TARVOS_DECODE_EXE) + " " + args + " > " + Quoted(out.string()) + " 2> " + Quoted(err.string());
        // Opening with "w" gives the write end of the tool's standard input. The shell applies the
        // redirections, so stdout and stderr go to the files rather than to this process.
        std::FILE* pipe = popen(command.c_str(), "w");
        EXPECT_NE(pipe, nullptr);
        TRun run;
        if (pipe == nullptr)
            return run;
        // The feed writes all input before pclose closes the pipe, and that close is what signals
        // end of input to the tool.
        feed(pipe);
        const int status = pclose(pipe);
        // pclose waits for the shell and returns its wait status. A normal exit gives its code. A
        // death by signal follows the shell convention of 128 plus the signal number, so a
        // segmentation fault (signal 11) reads as 139 and never as 0.
        run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        run.out = ReadFile(out);
        run.err = ReadFile(err);
        std::istringstream lines(run.out);
        for (std::string line; std::getline(lines, line);)
            run.lines.push_back(line);
        return run;
    }
    static TRun Run(const std::string& args, std::string_view input = {})
    {
        // With no input the feed writes nothing, so the tool sees end of input at once. The lambda
        // holds a view of input, which stays valid because feed runs before this call returns.
        return Run(args, [input](std::FILE* pipe) { Send(pipe, input); });
    }
    static void Send(std::FILE* pipe, std::string_view bytes)
    {
        // Writes in 64 KiB pieces: 100000 bytes go as 65536 and then 34464. A piece that writes
        // nothing means the tool has closed its input. With SIGPIPE ignored, fwrite then fails
        // instead of killing the test, and the rest is dropped.
        constexpr std::size_t Piece = 1 << 16;
        for (std::size_t at = 0; at < bytes.size(); at += Piece)
            if (std::fwrite(bytes.data() + at, 1, std::min(Piece, bytes.size() - at), pipe) == 0)
                break;
    }

    static fs::path Write(const std::string& name, std::string_view content)
    {
        const fs::path path = dir_ / name;
        // The unnamed ofstream is destroyed at the end of this statement, which flushes and closes
        // the file before the path is returned.
        std::ofstream(path, std::ios::binary).write(content.data(), static_cast<std::streamsize>(content.size()));
        return path;
    }

    // Every line is one JSON object in plain ASCII.
    static void ExpectJsonLines(const TRun& run)
    {
        // Every byte of the output, newlines included, must be below 0x80.
        for (const char c : run.out)
            ASSERT_LT(static_cast<unsigned char>(c), 0x80) << "non-ASCII output byte";
        // An empty line fails Valid first, so front() is never called on it. A failed ASSERT here
        // returns only from this helper, not from the calling test.
        for (const auto& line : run.lines)
            ASSERT_TRUE(TJsonCheck::Valid(line) && line.front() == '{') << line;
    }

    static std::vector<std::string> LinesOfKind(const TRun& run, int kind)
    {
        std::vector<std::string> found;
        // The marker must open the line, since rfind from position 0 is a prefix test. Its
        // trailing comma keeps kind 2 from also matching kinds 20 to 29.
        const std::string marker = "{\"kind\":" + std::to_string(kind) + ",";
        for (const auto& line : run.lines)
            if (line.rfind(marker, 0) == 0)
                found.push_back(line);
        return found;
    }

    // The suite's scratch directory, set once in SetUpTestSuite and used by every run.
    static inline fs::path dir_;
};

// The fields of the first line of a capture whose sentence id ends in id.
// The whole sentence of a capture line: from its last "$" on, since binary
// frames (UBX) may share a line with the NMEA sentence that follows them;
// empty when the line does not end in a checksum (a capture cut short).
std::string SentenceOf(std::string line)
{
    // A capture stored with CR LF keeps the CR after getline splits at LF.
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    // Keeps only the text from the last "$" on and requires a "*" three characters from the end,
    // before the two checksum digits. Example: a line holding a binary frame followed by
    // "$GPGGA,...*6C" yields "$GPGGA,...*6C", and a line cut off before its checksum yields empty.
    // The size check keeps the index in range.
    const std::size_t dollar = line.rfind('$');
    if (dollar == std::string::npos || line.size() < 3 || line[line.size() - 3] != '*')
        return {};
    return line.substr(dollar);
}

// Returns the comma-separated fields of the first complete sentence whose three characters after
// "$" and the two-letter talker equal id, followed by a comma. So "$GNGGA,..." and "$GPGGA,..."
// both match id "GGA". Field 0 is the "$" address and the checksum is cut off. Empty fields
// between commas are kept, but getline yields no field after a final trailing comma. The result is
// empty when no sentence matches.
std::vector<std::string> FirstSentenceFields(const std::string& capture, std::string_view id)
{
    std::istringstream in(capture);
    for (std::string text; std::getline(in, text);) {
        const std::string line = SentenceOf(text);
        if (line.size() > 6 && line.substr(3, 4) == std::string(id) + ",") {
            std::vector<std::string> fields;
            std::istringstream parts(line.substr(0, line.find('*')));
            for (std::string f; std::getline(parts, f, ',');)
                fields.push_back(f);
            return fields;
        }
    }
    return {};
}

int CountSentences(const std::string& capture, std::string_view id)
{
    // Counts complete sentences, as SentenceOf keeps them, with the given three-character id under
    // any talker, so the count can be compared with the tool's records of that kind.
    int count = 0;
    std::istringstream in(capture);
    for (std::string text; std::getline(in, text);)
        if (const std::string line = SentenceOf(text); line.size() > 6 && line.substr(3, 3) == id)
            ++count;
    return count;
}

// ddmm.mmmm and its hemisphere letter as signed degrees.
double Degrees(const std::string& value, const std::string& hemisphere)
{
    // The value holds degrees times 100 plus minutes. Example "4404.1306": truncating 44.041306
    // gives 44 degrees, and the remaining 4.1306 minutes add 4.1306/60, about 0.068843, for
    // 44.068843. With "S" or "W" the sign flips.
    const double v = std::stod(value);
    const int degrees = static_cast<int>(v / 100);
    const double result = degrees + (v - degrees * 100) / 60;
    return hemisphere == "S" || hemisphere == "W" ? -result : result;
}

TEST_F(DecodeTool, DecodesEveryCaptureToItsPositions)
{
    int files = 0;
    if (!fs::is_directory(TARVOS_TESTDATA))
        GTEST_SKIP() << "the receiver captures are not beside this checkout: " << TARVOS_TESTDATA;
    // The older receivers' captures and, in modern/, those of NMEA 4.1x receivers.
    for (const auto& entry : fs::recursive_directory_iterator(TARVOS_TESTDATA)) {
        // Only .log files count as captures, in every subdirectory.
        if (entry.path().extension() != ".log")
            continue;
        ++files;
        SCOPED_TRACE(entry.path().filename().string());
        const std::string original = ReadFile(entry.path());

        // The file as it is. Some captures were stored with bare LF line ends;
        // the tool reads those as CR LF, so they decode exactly like the
        // receiver's own CR LF stream.
        const TRun run = Run(Quoted(entry.path().string()));
        ASSERT_EQ(run.exitCode, 0) << run.err;
        EXPECT_EQ(run.err, "");
        ExpectJsonLines(run);
        // The standard-input run gets the CR LF form, which must decode to exactly the same lines
        // as reading the file by path.
        const std::string capture = WithCrLf(original);
        const TRun withCrLf = Run("-", capture);
        EXPECT_EQ(withCrLf.lines, run.lines);

        // Kind 3 records are the GGA ones. There must be one per complete GGA sentence and at
        // least one per capture.
        const auto ggaLines = LinesOfKind(run, 3);
        ASSERT_EQ(static_cast<int>(ggaLines.size()), CountSentences(capture, "GGA"));
        ASSERT_FALSE(ggaLines.empty());
        const auto gga = FirstSentenceFields(capture, "GGA");
        ASSERT_GE(gga.size(), 6u);
        // Fields 2 to 5 are latitude, its hemisphere, longitude and its hemisphere. The tool's
        // decimal degrees must agree to 1e-9 with the conversion done here.
        EXPECT_NEAR(NumberAfter(ggaLines[0], "Latitude"), Degrees(gga[2], gga[3]), 1e-9);
        EXPECT_NEAR(NumberAfter(ggaLines[0], "Longitude"), Degrees(gga[4], gga[5]), 1e-9);
        // RawText must begin with the address and the time field, for example
        // "$GPGGA,202640.000,".
        EXPECT_NE(ggaLines[0].find("\"RawText\":\"" + gga[0] + "," + gga[1] + ","), std::string::npos);

        const auto rmcLines = LinesOfKind(run, 2);
        ASSERT_EQ(static_cast<int>(rmcLines.size()), CountSentences(capture, "RMC"));
        const auto rmc = FirstSentenceFields(capture, "RMC");
        // If a capture holds no RMC the count is 0 and rmc is empty, so this ASSERT stops the test
        // before rmcLines[0] is read.
        ASSERT_GE(rmc.size(), 7u);
        EXPECT_NEAR(NumberAfter(rmcLines[0], "Latitude"), Degrees(rmc[3], rmc[4]), 1e-9);
        EXPECT_NEAR(NumberAfter(rmcLines[0], "Longitude"), Degrees(rmc[5], rmc[6]), 1e-9);

        // The summary counts what the full output shows.
        const TRun summary = Run("--summary -", capture);
        ASSERT_EQ(summary.exitCode, 0);
        ASSERT_EQ(summary.lines.size(), 1u);
        ExpectJsonLines(summary);
        // bytes is compared with the CR LF form that was fed, and sentences with the line count of
        // the full run, so one output line per sentence is expected.
        EXPECT_EQ(NumberAfter(summary.lines[0], "bytes"), static_cast<double>(capture.size()));
        EXPECT_EQ(NumberAfter(summary.lines[0], "sentences"), static_cast<double>(run.lines.size()));
        EXPECT_EQ(NumberAfter(summary.lines[0], "GGA"), static_cast<double>(ggaLines.size()));
        EXPECT_EQ(NumberAfter(summary.lines[0], "RMC"), static_cast<double>(rmcLines.size()));
        EXPECT_GE(NumberAfter(summary.lines[0], "seconds"), 0.0);
    }
    // At least nine captures must have been found, so a data directory holding only a few files
    // cannot pass.
    EXPECT_GE(files, 9);
}

// The satellites of one GSV snapshot line, as (system, prn) -> the text of
// its JSON object.
std::multimap<std::pair<std::string, int>, std::string> SatellitesOf(const std::string& gsvLine)
{
    // Matches each satellite object with its keys in this fixed order. Group 1 is the PRN and
    // group 2 the system, which may be empty. The signal list is matched up to the first "]", so
    // it must hold no nested arrays. The regex is static and compiled once.
    static const std::regex satellite(
        R"re(\{"Prn":(\d+),"Elevation":\d+,"Azimuth":\d+,"Snr":\d+,"System":"(\w*)","Signals":\[[^\]]*\]\})re");
    // A multimap keeps repeated (system, PRN) keys so the caller can count duplicates; the same
    // PRN under two systems counts as two satellites.
    std::multimap<std::pair<std::string, int>, std::string> found;
    for (auto it = std::sregex_iterator(gsvLine.begin(), gsvLine.end(), satellite); it != std::sregex_iterator(); ++it)
        found.emplace(std::make_pair((*it)[2].str(), std::stoi((*it)[1].str())), it->str());
    return found;
}

TEST_F(DecodeTool, ModernCapturesGiveEachSatelliteOnceWithItsConstellation)
{
    const fs::path modern = fs::path(TARVOS_TESTDATA) / "modern";
    if (!fs::is_directory(modern))
        GTEST_SKIP() << "the receiver captures are not beside this checkout: " << modern;
    // The epoch that ends right before the RMC of a given time, read off the
    // captures' GSV and GSA sentences.
    const struct {
        // One capture's expectations: the file under modern/, the RMC time that ends the epoch,
        // the in-view count, the three dilutions of precision, and satellite objects that must
        // appear verbatim in the snapshot.
        std::string file, rmcTime;
        int inView;
        double pdop, hdop, vdop;
        std::vector<std::string> satellites;   // whole JSON objects
    } cases[] = {
        {"ublox-f9p-hpnmea.log", "014506.00", 21, 0.98, 0.49, 0.84,
         {
             // GPS on L1 C/A and L2 CL: one entry, the stronger C/N0 shown.
             R"({"Prn":1,"Elevation":25,"Azimuth":69,"Snr":37,"System":"GPS","Signals":[{"Id":1,"Snr":31},{"Id":6,"Snr":37}]})",
             R"({"Prn":7,"Elevation":13,"Azimuth":130,"Snr":22,"System":"GPS","Signals":[{"Id":1,"Snr":22}]})",
             R"({"Prn":30,"Elevation":41,"Azimuth":131,"Snr":36,"System":"GPS","Signals":[{"Id":1,"Snr":36},{"Id":6,"Snr":29}]})",
             // SBAS, counted under GPS.
             R"({"Prn":46,"Elevation":39,"Azimuth":191,"Snr":38,"System":"GPS","Signals":[{"Id":1,"Snr":38}]})",
             R"({"Prn":78,"Elevation":30,"Azimuth":90,"Snr":41,"System":"GLONASS","Signals":[{"Id":1,"Snr":41}]})",
             R"({"Prn":88,"Elevation":35,"Azimuth":42,"Snr":35,"System":"GLONASS","Signals":[{"Id":1,"Snr":35}]})",
         }},
        {"quectel-l76k-nmea.log", "055234.200", 25, 1.5, 0.9, 1.2,
         {
             R"({"Prn":8,"Elevation":0,"Azimuth":0,"Snr":15,"System":"GPS","Signals":[{"Id":0,"Snr":15}]})",
             R"({"Prn":13,"Elevation":19,"Azimuth":43,"Snr":17,"System":"BeiDou","Signals":[{"Id":0,"Snr":17}]})",
             R"({"Prn":37,"Elevation":36,"Azimuth":91,"Snr":24,"System":"BeiDou","Signals":[{"Id":0,"Snr":24}]})",
             R"({"Prn":14,"Elevation":79,"Azimuth":41,"Snr":29,"System":"GPS","Signals":[{"Id":0,"Snr":29}]})",
             R"({"Prn":74,"Elevation":52,"Azimuth":302,"Snr":0,"System":"GLONASS","Signals":[{"Id":0,"Snr":0}]})",
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const TRun run = Run(Quoted((modern / c.file).string()));
        ASSERT_EQ(run.exitCode, 0) << run.err;
        // lastGsv and lastGsa track the latest GSV and GSA records. When the chosen RMC appears
        // they are copied out as the epoch's snapshot, and the loop stops at that first matching
        // RMC.
        std::string lastGsv, lastGsa, snapshot, gsaOfEpoch;
        for (const std::string& line : run.lines) {
            // RMC records are kind 2. The RawText match on the GN talker and the time picks the
            // one RMC of the epoch.
            const bool rmc = line.rfind("{\"kind\":2,", 0) == 0;
            if (line.find("\"GSV\":{") != std::string::npos)
                lastGsv = line;
            if (line.find("\"GSA\":{") != std::string::npos)
                lastGsa = line;
            if (rmc && line.find("\"RawText\":\"$GNRMC," + c.rmcTime + ",") != std::string::npos) {
                snapshot = lastGsv;
                gsaOfEpoch = lastGsa;
                // The RMC itself carries the position.
                EXPECT_NE(NumberAfter(line, "Latitude"), 0.0);
                EXPECT_NE(line.find("\"NavStatus\":\"V\""), std::string::npos) << line;
                break;
            }
        }
        // An empty snapshot means there was no matching RMC or no GSV before it.
        ASSERT_FALSE(snapshot.empty()) << "no RMC at " << c.rmcTime;
        EXPECT_NE(snapshot.find("\"GroupState\":2,"), std::string::npos) << snapshot;
        EXPECT_EQ(NumberAfter(snapshot, "InView"), c.inView);
        // Exact double equality holds when the tool prints the same decimal digits, because
        // from_chars and the compiler both round to the nearest double.
        EXPECT_EQ(NumberAfter(gsaOfEpoch, "Pdop"), c.pdop);
        EXPECT_EQ(NumberAfter(gsaOfEpoch, "Hdop"), c.hdop);
        EXPECT_EQ(NumberAfter(gsaOfEpoch, "Vdop"), c.vdop);

        const auto satellites = SatellitesOf(snapshot);
        // The satellites parsed from the snapshot must number exactly InView, and the loop below
        // requires each (system, PRN) key to occur once.
        EXPECT_EQ(static_cast<int>(satellites.size()), c.inView);
        for (const auto& [key, text] : satellites)
            EXPECT_EQ(satellites.count(key), 1u) << key.first << " " << key.second << " more than once";
        for (const std::string& expected : c.satellites)
            EXPECT_NE(snapshot.find(expected), std::string::npos) << expected;
    }
}

TEST_F(DecodeTool, RecordsAsJson)
{
    // Four sentences give four records. The rejected GSV still yields a line, with all fields
    // zeroed or empty.
    const std::string input =
        "$GPGSV,3,3,12,10,19,202,,13,15,129,23,21,06,346,,15,04,307,*7E\r\n"   // message 3 alone: rejected
        "$GPRMC,,V,,,,,,,,,,N*53\r\n"
        "$GPGSA,A,3,20,16,09,03,07,10,23,19,27,30,,,1.64,0.98,1.31*05\r\n"
        "$GPZDA,202640.000,13,04,2015,,*54\r\n";
    const TRun run = Run("", input);
    ASSERT_EQ(run.exitCode, 0);
    ExpectJsonLines(run);
    ASSERT_EQ(run.lines.size(), 4u);
    EXPECT_EQ(run.lines[0],
              "{\"kind\":10,\"name\":\"GPGSV\",\"FixValid\":false,\"GSV\":{\"Talker\":\"\",\"GroupState\":0,"
              "\"TotalMessages\":0,\"MessageNumber\":0,\"InView\":0,\"FirstSatIndex\":[0,0,0,0],\"Satellites\":[],"
              "\"RawText\":\"\",\"SignalId\":0,\"FirstSystemIndex\":[0,0,0]}}");
    EXPECT_EQ(run.lines[1],
              "{\"kind\":2,\"name\":\"RMC\",\"FixValid\":false,\"RMC\":{\"Time\":{\"Hour\":0,\"Minute\":0,\"Second\":0},"
              "\"Status\":\"V\",\"Latitude\":0,\"LatHemisphere\":\"\",\"Longitude\":0,\"LonHemisphere\":\"\","
              "\"SpeedKnots\":0,\"Course\":10000,\"Date\":{\"Year\":0,\"Month\":0,\"Day\":0},\"MagneticVariation\":0,"
              "\"VariationDirection\":\"\",\"Mode\":\"N\",\"RawText\":\"$GPRMC,,V,,,,,,,,,,N*53\",\"NavStatus\":\" \"}}");
    // The used list has room for 64 satellites, each with its constellation.
    std::string prns = "20,16,9,3,7,10,23,19,27,30", systems;
    // The expected used list holds the ten PRNs without leading zeros ("09" prints as 9), padded
    // with zeros to 64 slots. The systems list names GPS for the ten filled slots and "" for the
    // rest.
    for (int i = 0; i < 64; ++i)
        systems += std::string(i > 0 ? "," : "") + (i < 10 ? "\"GPS\"" : "\"\"");
    for (int i = 10; i < 64; ++i)
        prns += ",0";
    EXPECT_EQ(run.lines[2],
              "{\"kind\":5,\"name\":\"GPGSA\",\"FixValid\":true,\"GSA\":{\"Mode\":\"A\",\"FixType\":3,\"PrnCount\":10,"
              "\"Prns\":[" + prns + "],\"Pdop\":1.64,"
              "\"Hdop\":0.98,\"Vdop\":1.31,\"RawText\":\"$GPGSA,A,3,20,16,09,03,07,10,23,19,27,30,,,1.64,0.98,1.31*05\","
              "\"SystemId\":0,\"Systems\":[" + systems + "]}}");
    // ZDA comes out as the kind 0 NIL record with no fields of its own.
    EXPECT_EQ(run.lines[3], "{\"kind\":0,\"name\":\"NIL\",\"FixValid\":true}");
}

TEST_F(DecodeTool, ModernSentencesAsJson)
{
    // Satellite 11 appears in both GAGSV sentences. Their last fields, 7 and 2, become the signal
    // Ids in the output.
    const std::string input = Checksummed("GNGNS,014500.00,4404.1306,N,12118.8447,W,ANDA,14,0.49,1129.9,-21.3,,,V") +
                              "\r\n" + Checksummed("GAGSV,1,1,02,11,40,100,41,13,10,200,,7") + "\r\n" +
                              Checksummed("GAGSV,1,1,01,11,40,100,44,2") + "\r\n" +
                              Checksummed("GNGSA,A,3,11,,,,,,,,,,,,1.5,0.9,1.2,3") + "\r\n";
    const TRun run = Run("", input);
    ASSERT_EQ(run.exitCode, 0);
    ExpectJsonLines(run);
    ASSERT_EQ(run.lines.size(), 4u);
    const std::string gns = run.lines[0];
    // rfind from position 0 checks that the record starts with the kind, the name, FixValid and
    // the time 01:45:00 parsed from "014500.00".
    EXPECT_EQ(gns.rfind("{\"kind\":31,\"name\":\"GNS\",\"FixValid\":true,\"GNS\":{\"Time\":{\"Hour\":1,\"Minute\":45,"
                        "\"Second\":0},\"Latitude\":",
                        0),
              0u)
        << gns;
    // 4404.1306 N is 44 degrees plus 4.1306 minutes; 12118.8447 W is 121 degrees plus 18.8447
    // minutes, negated for west.
    EXPECT_NEAR(NumberAfter(gns, "Latitude"), 44 + 4.1306 / 60, 1e-9);
    EXPECT_NEAR(NumberAfter(gns, "Longitude"), -(121 + 18.8447 / 60), 1e-9);
    EXPECT_NE(gns.find("\"LonHemisphere\":\"W\",\"Mode\":\"ANDA\",\"SatellitesUsed\":14,\"Hdop\":0.49,"
                       "\"Altitude\":1129.9,\"GeoidSeparation\":-21.3,\"DgpsAge\":0,\"DgpsStation\":0,"
                       "\"NavStatus\":\"V\",\"RawText\":\"$GNGNS,014500.00,"),
              std::string::npos)
        << gns;
    // Galileo 11 on E1 and E5b is one satellite with both signals.
    EXPECT_NE(run.lines[2].find("\"Satellites\":[{\"Prn\":11,\"Elevation\":40,\"Azimuth\":100,\"Snr\":44,"
                                "\"System\":\"Galileo\",\"Signals\":[{\"Id\":2,\"Snr\":44},{\"Id\":7,\"Snr\":41}]},"
                                "{\"Prn\":13,\"Elevation\":10,\"Azimuth\":200,\"Snr\":0,\"System\":\"Galileo\","
                                "\"Signals\":[{\"Id\":7,\"Snr\":0}]}]"),
              std::string::npos)
        << run.lines[2];
    // The third record, from the second GAGSV, keeps satellite 13 from the first sentence, so
    // InView is 2 though that sentence announces 1.
    EXPECT_NE(run.lines[2].find("\"InView\":2,"), std::string::npos) << run.lines[2];
    EXPECT_EQ(run.lines[2].rfind("{\"kind\":20,\"name\":\"GAGSV\",", 0), 0u);
    // The final GSA field 3 gives SystemId 3, and the one used satellite is listed as Galileo.
    EXPECT_NE(run.lines[3].find("\"SystemId\":3,\"Systems\":[\"Galileo\",\"\","), std::string::npos) << run.lines[3];

    // The help lists every kind number with its name.
    const TRun help = Run("--help");
    EXPECT_EQ(help.exitCode, 0);
    // Kind numbers are right-aligned in two columns, hence the leading space in " 0 NIL".
    for (const std::string kind : {" 0 NIL", " 5 GPGSA", "20 GAGSV", "22 BDGSV", "30 GIGSA", "31 GNS"})
        EXPECT_NE(help.out.find(kind), std::string::npos) << kind;
}

TEST_F(DecodeTool, UnreadableFileIsReportedAfterTheOthers)
{
    // The inputs are a missing path, then a directory, then a readable file. The good file must
    // still be decoded into its one line, while both bad inputs are named on standard error and
    // the exit code is 1.
    const fs::path good = Write("good.nmea", "$GPRMC,,V,,,,,,,,,,N*53\r\n");
    const std::string missing = (dir_ / "no-such-file.nmea").string();
    const TRun run = Run(Quoted(missing) + " " + Quoted(dir_.string()) + " " + Quoted(good.string()));
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.err.find("no-such-file.nmea"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find(dir_.string() + ":"), std::string::npos) << run.err;   // a directory
    ASSERT_EQ(run.lines.size(), 1u);
    EXPECT_EQ(run.lines[0].rfind("{\"kind\":2,", 0), 0u);

    // An unknown option exits with 2 and prints the usage text, apart from the exit code 1 of
    // unreadable input.
    const TRun option = Run("--verbose");
    EXPECT_EQ(option.exitCode, 2);
    EXPECT_NE(option.err.find("Usage"), std::string::npos);
}

TEST_F(DecodeTool, InputWithoutASingleSentenceIsAnError)
{
    // A program: bytes that are anything but a capture.
    const std::string program = ReadFile("/bin/ls");
    // Without this guard a system lacking /bin/ls would make ReadFile return empty and the program
    // cases would test nothing.
    ASSERT_GT(program.size(), 1000u);
    const fs::path file = Write("program.bin", program);
    const fs::path good = Write("one.nmea", "$GPRMC,,V,,,,,,,,,,N*53\r\n");
    // Each case must exit 1 and name its input; input from the pipe is reported as "standard
    // input". A good file before the bad one still gives exit 1. Any output produced must still be
    // valid JSON lines.
    const struct {
        std::string name, args, input;
        std::string reported;   // the input named on standard error
    } cases[] = {
        {"a program as a file", Quoted(file.string()), "", file.string()},
        {"a program on standard input", "", program, "standard input"},
        {"empty input", "", "", "standard input"},
        {"text without a sentence", "", "hello\r\nworld\r\n$\r\n", "standard input"},
        {"a good file before a bad one", Quoted(good.string()) + " " + Quoted(file.string()), "", file.string()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const TRun run = Run(c.args, c.input);
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_NE(run.err.find("no NMEA sentence found in " + c.reported), std::string::npos) << run.err;
        ExpectJsonLines(run);
    }
    // The same good file alone decodes with exit 0 and nothing on standard error, so the failures
    // above come from the bad input.
    const TRun good1 = Run(Quoted(good.string()));
    EXPECT_EQ(good1.exitCode, 0);
    EXPECT_EQ(good1.err, "");
}

TEST_F(DecodeTool, SummaryNamesTheEchoKindInWords)
{
    // The summary must report the echo count as a number under the key "echo", and the text "  <"
    // must not appear anywhere in the line.
    const TRun run = Run("--summary", "$GPRMC,,V,,,,,,,,,,N*53\r\n");
    ASSERT_EQ(run.lines.size(), 1u);
    EXPECT_NE(run.lines[0].find("\"echo\":0"), std::string::npos) << run.lines[0];
    EXPECT_EQ(run.lines[0].find("\"  <\""), std::string::npos) << run.lines[0];
}

TEST_F(DecodeTool, HostileBytesNeitherCrashNorBreakTheOutput)
{
    const std::string gga = "$GPGGA,202640.000,4404.1306,N,12118.8515,W,2,10,0.98,1127.7,M,-19.6,M,0000,0000*6C\r\n";
    std::string everyByte;
    // Because 7 shares no factor with 256, every 256 consecutive values of i*7%256 cover each byte
    // value once, so the 4096 bytes hold each value 16 times.
    for (int i = 0; i < 4096; ++i)
        everyByte.push_back(static_cast<char>(i * 7 % 256));
    // A valid sentence whose text holds NUL, control, quote, backslash and high bytes.
    const std::string odd = Checksummed(std::string("GPMSS,\x00\x1f\"\\\x80\xff", 12));

    const struct {
        std::string name, input;
        std::string lastLine;   // the start of the last output line
    } cases[] = {
        {"NUL bytes", std::string(10000, '\0') + std::string("$GPGGA,\0\0\0\r\n", 12) + gga, "{\"kind\":3,"},
        {"binary garbage", everyByte + everyByte + "\r\n" + gga, "{\"kind\":3,"},
        {"control characters in a record", odd + "\r\n",
         "{\"kind\":13,\"name\":\"MSS\",\"FixValid\":false,\"MSS\":{\"RawText\":\"$GPMSS,\\u0000\\u001f\\\"\\\\\\u0080"
         "\\u00ff*"},
        {"a sentence across a read boundary", "\r\n" + std::string(65536 - 30, 'x') + gga, "{\"kind\":3,"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const TRun run = Run("", c.input);
        EXPECT_EQ(run.exitCode, 0) << run.err;
        ExpectJsonLines(run);
        ASSERT_FALSE(run.lines.empty());
        EXPECT_EQ(run.lines.back().rfind(c.lastLine, 0), 0u) << run.lines.back();
    }
    // The run of x characters yields no record; only the GGA does.
    EXPECT_EQ(Run("", "\r\n" + std::string(65536 - 30, 'x') + gga).lines.size(), 1u);
}

TEST_F(DecodeTool, EndlessLineKeepsMemoryBounded)
{
    // 100 MB without CR LF after a "$", then a good sentence. The input is
    // made while it is sent, so that the tool's memory is all that is measured.
    const std::string gga = "$GPGGA,202640.000,4404.1306,N,12118.8515,W,2,10,0.98,1127.7,M,-19.6,M,0000,0000*6C\r\n";
    // The feed sends "$GPGGA," and then 1600 blocks of 65536 '7' bytes, 104857600 bytes in all,
    // with no line end, then CR LF and the good GGA. Only one 64 KiB block exists in the test at a
    // time.
    const TRun run = Run("", [&gga](std::FILE* pipe) {
        const std::string block(1 << 16, '7');
        Send(pipe, "$GPGGA,");
        for (int i = 0; i < 1600; ++i)
            Send(pipe, block);
        Send(pipe, "\r\n" + gga);
    });
    EXPECT_EQ(run.exitCode, 0) << run.err;
    ExpectJsonLines(run);
    ASSERT_EQ(run.lines.size(), 2u);
    // The overlong line still produces one NIL record with FixValid false before the GGA.
    EXPECT_EQ(run.lines[0], "{\"kind\":0,\"name\":\"NIL\",\"FixValid\":false}");
    EXPECT_EQ(run.lines[1].rfind("{\"kind\":3,", 0), 0u);

    rusage usage{};
    // RUSAGE_CHILDREN reports the peak resident size of the largest waited-for child, in kilobytes
    // on Linux. It covers every run in this test process, earlier tests included, and the shell
    // popen starts, so the 64 MiB limit holds for all of them.
    getrusage(RUSAGE_CHILDREN, &usage);
    EXPECT_LT(usage.ru_maxrss, 64 * 1024) << "kilobytes at most in any tool run";
}

} // namespace
