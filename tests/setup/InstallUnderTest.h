// One installation under test in a temporary folder of its own, from a freshly laid out
// distribution: the values it installs, what it reported and asked, and paths in the install
// folder. Run is the installation's entry point.
#pragma once

#include <string>
#include <string_view>

#include "FakeDistribution.h"
#include "InstallRecorder.h"
#include "setup/InstallCallbacks.h"
#include "support/TempDir.h"

namespace quillbox::test {

template <typename Values,
          bool (*Run)(const Values&, std::string_view, const setup::InstallCallbacks&)>
struct InstallUnderTest {
    InstallUnderTest() { LayOutDistribution(dist); }

    bool Install() { return Run(values, dist, recorder.Callbacks()); }
    std::string Inst(const std::string& rel) const { return values.installFolder + "/" + rel; }

    TempDir tmp;
    std::string dist = tmp / "dist";
    Values values;
    InstallRecorder recorder;
};

}  // namespace quillbox::test
