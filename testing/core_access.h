// The one door through which tests reach inside the core: state that the
// program reaches only through a long session is set here, by name, and
// nowhere else.
#pragma once

#include "core/tarvos_core.h"

namespace tarvos::testing {

class CoreAccess {
public:
    explicit CoreAccess(TarvosCore& core) : core_(core) {}

    // The receiver's family, as if identification had found it.
    void setFamily(TChipFamily family) { core_.identification_.family_ = family; }

private:
    TarvosCore& core_;
};

} // namespace tarvos::testing
