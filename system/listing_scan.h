// The archive listing read in one pass, by the field reader's rules, for
// the fields that hold a key.
#pragma once

#include <memory>
#include <span>
#include <string_view>
#include <type_traits>

// What the scan asks of a field: a reference to any callable taking the
// field as read and as shown (see ScanFields) and saying yes or no. It does
// not own the callable, which must outlive the call it is handed to.
class FieldTest {
 public:
  template <typename Test>
    requires(!std::is_same_v<std::remove_cvref_t<Test>, FieldTest> &&
             std::is_invocable_r_v<bool, Test&, std::string_view, std::string_view>)
  FieldTest(Test&& test)  // NOLINT: takes any callable, as a function reference does
      : object_(const_cast<void*>(static_cast<const void*>(std::addressof(test)))),
        call_([](void* object, std::string_view field, std::string_view shown) -> bool {
          return (*static_cast<std::remove_reference_t<Test>*>(object))(field, shown);
        }) {}

  bool operator()(std::string_view field, std::string_view shown) const {
    return call_(object_, field, shown);
  }

 private:
  void* object_;
  bool (*call_)(void*, std::string_view, std::string_view);
};

// Reads every field left in file 1 as
// `while (!AtEndOfFile() && !OnlySpacesLeft()) ReadField(place);` does, with
// the same faults, but in one pass and without building a string per field.
//
// Each field is also seen as it reads in the listing with every occurrence
// of the hidden texts blanked (compared as Upper gives them, "\" and "/"
// alike; from where the scan starts; a text holding ^Z hides nothing): each
// byte of an occurrence becomes "/", except blanks, quotes, commas, line
// ends, tabs and ^Z, so that the fields stand where they stood and the shown
// field is as long as the field. Each field whose shown form holds key (in
// any ASCII case; key holds no "/") is passed to test, as read and as
// shown, until test says yes; the result is whether it did.
bool ScanFields(std::string_view key, std::span<const std::string_view> hidden, FieldTest test,
                int place);

// Which vectors the scan's bulk search uses: the widest the processor has,
// or narrower ones where it has them, so that tests can hold each against
// the others.
enum class ScanVectors { kWidest, kAvx2, kPortable };
extern ScanVectors g_scan_vectors;

// The vectors the scan uses when asked for these: narrower ones where the
// processor or the build lacks them (kWidest: AVX-512 where there is).
ScanVectors ScanVectorsFor(ScanVectors asked);
