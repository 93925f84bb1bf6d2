#include "receive/splitter.h"

namespace tarvos {

bool IsSkippedSentence(std::string_view sentence)
{
    return sentence.find("$GPTXT") != std::string_view::npos || sentence == "$PMTK001,-1,0*1F" ||
           sentence.find("$PUNV,ERR,") != std::string_view::npos;
}

} // namespace tarvos
