#pragma once
// Reference counting by hand, shared by the terrain, its height field and clutter, the coverage
// map and the user distributions. A new object holds one reference, its creator's; a holder calls
// ref() when it takes the object and unref() when it lets go; the unref() that brings the count
// to 0 deletes the object. Letting go of an object whose count is already 0 is a programming
// error: the kit's fatal-error handler stops the program with
// "Assertion failed in file <owner> at line 44: refCount!=0".
//
// Owner derives from Rfn_RefCounted<Owner> as its first base and names itself in
//   static constexpr const char* ref_count_owner = "Rfn_...";
// An owner with a private destructor befriends Rfn_RefCounted<Owner>.
#include <cstdint>

// Takes one reference off count; true when that was the last one. A count of 0 or below is
// reported as above, naming owner.
bool rfn_release_reference(std::int32_t& count, const char* owner);

template <class Owner>
class Rfn_RefCounted {
 public:
  std::int32_t refCount = 1;  // holders; 1 right after construction

  void ref() { ++refCount; }
  void unref() {
    if (rfn_release_reference(refCount, Owner::ref_count_owner)) delete static_cast<Owner*>(this);
  }

 protected:
  Rfn_RefCounted() = default;
  ~Rfn_RefCounted() = default;
  Rfn_RefCounted(const Rfn_RefCounted&) = delete;
  Rfn_RefCounted& operator=(const Rfn_RefCounted&) = delete;
};
