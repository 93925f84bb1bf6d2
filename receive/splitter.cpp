#include "receive/splitter.h"

namespace tarvos {

bool IsSkippedSentence(std::string_view sentence)
{
    constexpr std::string_view Text = "$GPTXT", UnavError = "$PUNV,ERR,";
    if (sentence == "$PMTK001,-1,0*1F")
        return true;
    // A sentence with no "$" after its first character can hold the marks
    // only at its start (the common case, one search); others are searched
    // throughout.
    if (sentence.find('$', 1) == std::string_view::npos)
        return sentence.starts_with(Text) || sentence.starts_with(UnavError);
    return sentence.find(Text) != std::string_view::npos || sentence.find(UnavError) != std::string_view::npos;
}

} // namespace tarvos
