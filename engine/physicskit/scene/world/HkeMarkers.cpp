/*
 * Reads marker list blocks: a list takes its name, then creates and reads one marker for each
 * BEGIN_MARKER it meets, until some other token ends the loop.
 */
#include "physicskit/scene/world/HkeMarkers.h"

#include "physicskit/scene/reader/HkeKeywords.h"
#include "physicskit/scene/reader/HkeReport.h"

Marker::Marker(MarkerList& owner) : owner_(owner) { MakeDefaultName(instances_); }

bool Marker::Import(HkeTokenReader& reader, HkeReport&) {
  reader.ReadString(nameBuffer_);
  SetName(nameBuffer_);
  reader.ReadKey(hke::TRANSLATION, transform_.translation);
  reader.ReadKey(hke::ROTATION, transform_.rotation);
  reader.Expect(hke::END_MARKER);
  return false;
}

MarkerList::MarkerList(HkeWorld& owner) : owner_(owner) { MakeDefaultName(instances_); }

bool MarkerList::Import(HkeTokenReader& reader, HkeReport& report) {
  reader.ReadString(nameBuffer_);
  SetName(nameBuffer_);
  reader.ReadToken(token_);
  // Marker::Import reads through END_MARKER, so the token fetched after it either opens the next
  // marker or ends the list.
  while (token_.Is(hke::BEGIN_MARKER)) {
    markers_.push_back(std::make_unique<Marker>(*this));
    markers_.back()->Import(reader, report);
    reader.ReadToken(token_);
  }
  if (!token_.Is(hke::END_MARKER_LIST))
    HkePrintError("Unexpected token. END_MARKER_LIST was expected");
  return false;
}
