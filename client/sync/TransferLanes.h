// Carries out the steps of one phase over one or more lanes, each lane a SyncRemote (one
// connection to the server) with a thread of its own; the first lane runs on the calling thread,
// so that one lane is the plain run in order. The lanes take the steps in their order, one at a
// time. A lane that lost its connection, or a stop asked for before a step, ends the handing out:
// the steps under way finish, the later ones never start. Run from one thread at a time.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "client/sync/SyncRemote.h"

namespace quillbox::client {

class TransferLanes {
  public:
    enum class Outcome { Done, Failed, Lost };
    // Carries out step index over the lane's remote, on the lane's thread (lane 0: the caller's).
    using Carry = std::function<Outcome(std::size_t index, std::size_t lane, SyncRemote& remote)>;
    // Asked before step index is handed out, in the steps' order and one call at a time; true
    // ends the handing out before it.
    using StopBefore = std::function<bool(std::size_t index)>;

    struct End {
        std::size_t started = 0;  // the steps before this one were carried out, the rest never
        bool lost = false;        // a lane lost its connection
        bool stopped = false;     // StopBefore ended it
        bool failed = false;      // a step failed for its file alone
    };

    // remotes: at least one; they must outlive the lanes.
    explicit TransferLanes(std::vector<SyncRemote*> remotes) : remotes_(std::move(remotes)) {}

    std::size_t Count() const { return remotes_.size(); }
    End Run(std::size_t steps, const Carry& carry, const StopBefore& stopBefore) const;

  private:
    std::vector<SyncRemote*> remotes_;
};

// The further lanes of one cycle: made and logged in together (each on a thread of its own),
// logged out when it ends. A lane that cannot log in is left out; the others carry the steps.
// One thread.
class ExtraLanes {
  public:
    using Open = std::function<std::unique_ptr<LaneRemote>()>;
    struct Failed {
        int count = 0;
        std::string reason;  // of the first one that failed
    };

    ExtraLanes() = default;
    ~ExtraLanes();
    ExtraLanes(const ExtraLanes&) = delete;
    ExtraLanes& operator=(const ExtraLanes&) = delete;

    // Opens count lanes and logs them in; tells how many could not log in.
    Failed LogIn(int count, const Open& open);
    // main, then the lanes that logged in.
    std::vector<SyncRemote*> With(SyncRemote& main) const;
    std::size_t Count() const { return lanes_.size(); }
    // Logs every lane out (unless the program is shutting down) and drops them.
    void End(bool logOut);

  private:
    std::vector<std::unique_ptr<LaneRemote>> lanes_;
};

}  // namespace quillbox::client
