#pragma once
// What extract.cpp (the entries in their editable forms) gives extract_folder.cpp (the
// folder they go into).
#include <cstdint>
#include <filesystem>
#include <set>
#include <vector>

#include "authoring/extract.h"

namespace authoring {

// The plan, with the entries of `forceRaw` (directory indices) kept as raw bytes.
ExtractPlan PlanWithRaw(const std::vector<uint8_t>& file, const std::set<uint32_t>& forceRaw);

// Writes the plan into `folder` (a fresh one) and builds it again. Returns the entries whose
// sources did not give their bytes; throws when the whole does not come back.
std::set<uint32_t> WriteAndBuildAgain(const ExtractPlan& plan, const std::vector<uint8_t>& file,
                                      const std::filesystem::path& folder);

}  // namespace authoring
