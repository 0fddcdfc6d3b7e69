#pragma once
// How a reader of a save game's records reads: a load reads the whole file
// twice, first checking every record and changing nothing (kCheck), then,
// only when every record passed, applying them (kApply), so that a save
// that is refused anywhere leaves the running level as it was. A save that
// was just written is read back with kCheck before it replaces the last
// one. Both passes run the same reading and checking code; only kApply
// changes anything.

enum class RecordPass { kCheck, kApply };
