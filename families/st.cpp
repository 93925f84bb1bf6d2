/*
 * Builds the ST version query with its checksum, and reads replies: in the probe window only the
 * probe trigger counts; otherwise the text after the reply line's first comma becomes an ST
 * VersionReply.
 */
#include "families/st.h"

#include "families/parse_text.h"

namespace tarvos {

using namespace parse;

std::string StVersionQuery()
{
    const std::string body = "$PVZTGETSWVER,1";
    return body + AddChecksum(body) + "\r\n";
}

StParse ParseStVersion(std::string_view s, bool probeWindow)
{
    StParse out;
    if (probeWindow) {
        out.sendProbe = Contains(s, StProbeTrigger);
        return out;
    }
    int p = Pos("$PVZTVER,STGG.B", s);
    if (p == 0)
        p = Pos("$GPTXT,ST-", s);
    if (p == 0)
        return out;
    const std::string_view t = From(s, p);
    const int q = Pos(",", t);
    // The version runs to the line's end, however short the line is.
    int e = PosFrom("\r\n", t, q + 1);
    if (e == 0)
        return out;
    // A "*hh" checksum takes the three characters before CR LF; moving the end back to the star
    // keeps it out of the version.
    if (At(t, e - 3) == '*')
        e -= 3;
    VersionReply r;
    r.version = std::string(TrimBlanks(Slice(t, q + 1, e - 1)));
    r.stUsbVariant = Contains(r.version, ".USB");
    r.allConstellations = true;
    r.noChecksumBox = true;
    r.family = TChipFamily::ST;
    out.reply = r;
    return out;
}


} // namespace tarvos
