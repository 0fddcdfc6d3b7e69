#pragma once
// One subsystem's link: the one in use, the default the engine's wiring
// installs, and the base class as the subsystem's absence until it does.
// Each link's own floor keeps its slot (PhysicsLinkSlot(), ...), so a floor
// asks a subsystem through the link a test may have replaced without
// knowing the rest of the engine.
//
// A link's base class is its subsystem's absence: its Create makes nothing,
// its queries answer "no" and its calls do nothing. The wiring installs the
// working link as the default (SetDefaultEngineLinks in
// engine/system/wiring/EngineWiring.cpp); a test puts a fake in its place
// through the slot or the engine's table of links (SetEngineLinks,
// system/links/EngineLinks.h) and puts back what it returns. A link is
// called only with objects its own Create returned (never with null), and
// on the main thread only.

template <class Link>
class LinkSlot {
 public:
  LinkSlot() = default;
  LinkSlot(const LinkSlot&) = delete;
  LinkSlot& operator=(const LinkSlot&) = delete;

  // The link in use; never null.
  Link& InUse() { return *installed_; }
  // Puts a link (not owned) in use, null: the default. Returns the link in
  // use before, for the caller to put back.
  Link* Install(Link* link) {
    Link* previous = installed_;
    installed_ = link ? link : defaults_;
    return previous;
  }
  // Makes a link (not owned) the default and puts it in use; null: the
  // absence.
  void SetDefault(Link* link) {
    defaults_ = link ? link : &absence_;
    installed_ = defaults_;
  }

 private:
  Link absence_;
  Link* defaults_ = &absence_;
  Link* installed_ = &absence_;
};
