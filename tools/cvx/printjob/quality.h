// The print quality as the printer's own pages choose it. The pages do not
// set "PrintQuality" by itself: the quality slider (standard options) and
// the quality-level list (custom options) pick a print-quality group, and
// the helper document's group macro ("macro_PQGroup") gives the group's
// quality. A quality no group gives is one the pages cannot keep (they set
// it back to their group's quality when they open), and a quality stored
// beside a group or slider position of another is lost the next time the
// sheet is confirmed. Both `cvx print` and `cvx prefs --set` take a quality
// through these routines.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "platform/base/wintypes.h"
#include "platform/unidrv/description.h"
#include "platform/unidrv/selection.h"

namespace cvx::tool {

// The quality of each print-quality group, in the groups' order: {group
// keyword, quality keyword}. Empty when the printer has no groups or its
// helper document maps none (its quality is then chosen by itself).
using QualityGroups = std::vector<std::pair<std::string, std::string>>;
QualityGroups ReadQualityGroups(HANDLE h, const cvx::unidrv::PrinterDescription& d);

// The qualities the groups give, in the order of the quality's options;
// every quality when `groups` is empty.
std::vector<std::string> OfferedQualities(const cvx::unidrv::PrinterDescription& d, const QualityGroups& groups);

// Makes `quality` (a keyword of "PrintQuality") the selection's quality as
// the pages make it: its group, and the slider at the group's position with
// the standard options (the quality-level list with the custom options when
// the slider does not reach the group). "" when done; the refusal, naming
// the qualities the pages offer, when no group gives the quality.
std::string ChooseQualityAsThePages(const cvx::unidrv::PrinterDescription& d, const QualityGroups& groups,
                                    const std::string& quality, const std::string& printer,
                                    cvx::unidrv::Selection* selection);

// Makes the group at `group` (an index into "PrintQualityGroup") the
// selection's group as the pages make it: the quality the group gives, and
// the slider at the group's position with the standard options (the
// quality-level list with the custom options when the slider does not reach
// the group). Nothing happens to the quality when `groups` names none for
// the group.
void ChooseGroupAsThePages(const cvx::unidrv::PrinterDescription& d, const QualityGroups& groups, size_t group,
                           cvx::unidrv::Selection* selection);

}  // namespace cvx::tool
