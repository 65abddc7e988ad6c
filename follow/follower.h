#pragma once
// The follower: makes the automatic choice at its start and again once each burst of
// network news has settled, and switches through the program's own "-auto" when the
// mode it chooses differs from the stored one (core/network/follow_policy.h says when).

#include <glib.h>

#include <memory>
#include <string>

#include "core/network/follow_policy.h"
#include "sys/net/watch/network_watch.h"

namespace kestrum::follow {

class Follower {
 public:
  // switcher is the program that switches ("Kestrum" beside this one); a decision
  // comes merge_ms after the last event of a burst.
  Follower(std::string switcher, guint merge_ms);
  ~Follower();

  // Decides once and watches from then on, in the thread's default main context.
  void Start();

 private:
  static gboolean OnSettled(gpointer self);
  void OnChange();
  void Decide();
  // Runs "<switcher> -auto"; false when it could not be run or failed.
  bool RunAuto();

  std::string switcher_;
  guint merge_ms_;
  guint settle_timer_ = 0;
  core::FollowPolicy policy_;
  std::unique_ptr<sys::NetworkWatch> watch_;
};

}  // namespace kestrum::follow
