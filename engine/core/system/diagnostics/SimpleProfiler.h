#pragma once
// SimpleProfiler: the frame profiler's interface (global GProfiler). It
// measures nothing: every operation is empty and every query answers a fixed
// value, so the host's statistics and the callers that mark frame states
// keep working unchanged.
//
//   GetState, GiveNumberOfFrames                              0
//   GiveNumberOfStates                                        100
//   GetStateName                                              ""
//   GiveAvgTimeForState, GiveLastFramesTimeForState,
//   GiveMaxTimeForState                                       1.0
//   GiveLastFramesAverageForState                             0.0
//   GiveSummarizedAverageOfLastFrames,
//   GiveSummarizedTimeOfLastFrames, GiveTimeSinceViewUpdate   1.0
//   GetTextInfo                                               an empty String

#include "core/base/String.h"

class SimpleProfiler {
 public:
  explicit SimpleProfiler(bool = false, int = 0) {}
  SimpleProfiler& operator=(const SimpleProfiler&) { return *this; }
  ~SimpleProfiler() {}

  void SetState(int) {}
  void ViewUpdate() {}
  void AdvanceFrame() {}
  int GetState() const { return 0; }
  int GiveNumberOfFrames() const { return 0; }
  int GiveNumberOfStates() const { return 100; }
  const char* GetStateName(int) const { return ""; }
  double GiveAvgTimeForState(int) const { return 1.0; }
  double GiveLastFramesTimeForState(int) const { return 1.0; }
  double GiveMaxTimeForState(int) const { return 1.0; }
  double GiveLastFramesAverageForState(int) const { return 0.0; }
  double GiveSummarizedAverageOfLastFrames() const { return 1.0; }
  double GiveSummarizedTimeOfLastFrames() const { return 1.0; }
  double GiveTimeSinceViewUpdate() const { return 1.0; }
  // Empty but never null: the host prints it.
  String GetTextInfo() const { return String(""); }
};

extern SimpleProfiler GProfiler;
