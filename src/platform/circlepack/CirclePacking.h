// The host's circle packer, as far as the nesters reach it so far: its class-level stop flag.
//
// Contract of the layer:
// - FClassStop is process-wide and atomic: a driver sets it to make every running circle packing
//   return early with what it has, and clears it before it starts new ones. No lock guards it.
// - The packing itself comes with the circle nesting; nothing here packs.
#pragma once

#include <atomic>

namespace quorvan {

class TCirclePacking {
 public:
  static std::atomic<bool> FClassStop;
};

}  // namespace quorvan
