// The statistics engine's figures as text: the table tarvos-stats prints,
// its JSON form, and the CSV files of the series and the summary that
// tarvos-stats --csv and the statistics window's "Export CSV" write.
#pragma once

#include "stats/compare.h"
#include "stats/stats_engine.h"
#include "util/json_out.h"

#include <optional>
#include <string>
#include <string_view>

namespace tarvos::stats {

// Names of the GGA fix qualities 0-8 and of the GSA fix types 1-3.
std::string_view QualityName(std::size_t quality);
std::string_view FixTypeName(std::size_t type);

// "LAT,LON,HEIGHT" in degrees and metres; nullopt unless it is three
// numbers and nothing else, the latitude within ±90, the longitude within
// ±180 and the height within ±100 km.
std::optional<TGeodetic> ParseReference(std::string_view text);

std::string SummaryTable(const TStatsEngine& engine);
void WriteSummaryJson(TJsonOut& out, const TStatsEngine& engine);

// Writes cn0.csv, top4.csv, position.csv, restarts.csv and summary.csv into
// folder (which must exist). Returns an empty text, or what went wrong.
std::string WriteCsvFiles(const TStatsEngine& engine, const std::string& folder);

// Two receivers compared (B minus A): per constellation and signal the
// matched satellites, the mean C/N0 of each and the mean difference with its
// deviation, and the horizontal distance between the two positions.
std::string CompareTable(const TCompareFigures& figures, const TDistanceFigures& distance);
// {"epochs":..,"groups":[..],"all":{..}}; one group is
// {"constellation","signal_id","satellites","samples","mean_a_dbhz","mean_b_dbhz","delta_db","stddev_db"}.
void WriteCompareFiguresJson(TJsonOut& out, const TCompareFigures& figures);
void WriteDistanceJson(TJsonOut& out, const TDistanceFigures& distance);

} // namespace tarvos::stats
