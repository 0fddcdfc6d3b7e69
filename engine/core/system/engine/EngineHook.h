#pragma once
// EngineHook: how a floor reaches a part of the running engine that a floor
// above it owns (the system object, the graphics device, the world, ...)
// without including that floor. The floor declares the hook beside the
// class it hands out; the engine's wiring, at the top
// (system/wiring/EngineWiring.cpp), installs the source. Without a source
// the hook answers null,
// as it does while the engine holds no such part.
//
// Sources are plain functions, asked at every call (so they follow the
// system object as it makes and frees its parts). Main thread only.

template <class T>
class EngineHook {
 public:
  using Source = T* (*)();

  constexpr EngineHook() = default;
  T* Get() const { return source ? source() : nullptr; }
  // Installs a source (null: none) and returns the previous one.
  Source Install(Source next) {
    const Source previous = source;
    source = next;
    return previous;
  }

 private:
  Source source = nullptr;
};
