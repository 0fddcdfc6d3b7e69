#pragma once
// HkeRegistry: picks the element class of a kinded block (BEGIN_GEOMETRY
// Inline, BEGIN_PRIMITIVE SphericalPrimitive, BEGIN_ACTION Spring, ...) by
// its kind keyword.
//
// A registry is an ordered list of creators, each matching one kind keyword
// by hash; Create asks them in order and answers the first element made, or
// null. A refusing creator matches a kind the importer knows but does not
// support: it logs its message and makes nothing. Registries are constant
// tables made on first use, one per block kind; the block reader that owns
// the dispatch lists its creators, so a new element class joins by adding a
// line there.

#include <initializer_list>
#include <memory>
#include <vector>

#include "physicskit/scene/reader/HkeHash.h"
#include "physicskit/scene/reader/HkeReport.h"
#include "physicskit/scene/reader/HkeTokenReader.h"

template <class Element, class Owner>
class HkeRegistry {
 public:
  using Make = std::unique_ptr<Element> (*)(Owner& owner);

  struct Creator {
    HkeKeyword kind;
    Make make = nullptr;            // null for a refusing creator
    const char* refusal = nullptr;  // the refusing creator's message
  };

  template <class Concrete>
  static std::unique_ptr<Element> MakeElement(Owner& owner) {
    return std::make_unique<Concrete>(owner);
  }

  HkeRegistry() = default;
  HkeRegistry(std::initializer_list<Creator> creators) : creators_(creators) {}

  std::unique_ptr<Element> Create(const HkeToken& kind, Owner& owner, HkeReport* report) const {
    for (const Creator& creator : creators_) {
      if (creator.kind.hash != kind.hash) continue;
      if (creator.make) return creator.make(owner);
      if (report) report->AddMessage(creator.refusal);
      return nullptr;
    }
    return nullptr;
  }

 private:
  std::vector<Creator> creators_;
};
