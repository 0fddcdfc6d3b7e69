#pragma once
// HkeElement: the base of every element of an imported physics scene (the
// world, its subspace, geometries, marker lists, collections, rigid bodies,
// primitives, actions, ...).
//
// An element reads its own block (Import) and keeps what the block made.
// Elements are owned by the element that created them and destroyed with it,
// children first; the kit objects they made are held by reference and stay
// alive in the kit world after the element tree is gone.
//
// Every element has a name: a default "Type_N" made at construction from its
// type name and its type's instance counter (which only grows, for the whole
// process), replaced by the name the block gives. The default stays visible
// for the world (its report section) and the subspace (which keeps it).

#include <string>
#include <string_view>

#include "physicskit/scene/reader/HkeTokenReader.h"

class HkeReport;

class HkeElement {
 public:
  HkeElement(const HkeElement&) = delete;
  HkeElement& operator=(const HkeElement&) = delete;
  virtual ~HkeElement() = default;

  virtual const char* GetTypeName() const = 0;
  virtual int GetInstanceCount() const = 0;
  // Reads the element's block, the BEGIN_ keyword (and kind) already read by
  // the parent. True when the element's report section received a message.
  virtual bool Import(HkeTokenReader& reader, HkeReport& report) = 0;

  const std::string& GetName() const {
    if (defaultNumber_ != 0) WriteDefaultName();
    return name_;
  }
  void SetName(std::string_view name) {
    name_ = name;
    defaultNumber_ = 0;
  }

 protected:
  HkeElement() = default;

  // Names the element "%s_%d" from GetTypeName and GetInstanceCount, then
  // counts the instance; called by each concrete class's constructor. The
  // text is written when first asked for: most elements are named by their
  // block before anyone asks.
  void MakeDefaultName(int& instanceCounter);

  // The target of ReadString: the element's own name, and names it looks up.
  char nameBuffer_[kHkeNameSize] = {};
  // The keyword the element's reader is looking at.
  HkeToken token_;

 private:
  void WriteDefaultName() const;

  mutable std::string name_;
  mutable int defaultNumber_ = 0;  // the instance number of a default name not yet written
};
