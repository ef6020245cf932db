// The framework's strings: one pointer to a shared, counted block of text.
#pragma once

#include <compare>
#include <iosfwd>
#include <string>
#include <string_view>
#include <utility>

#include "Vesk/Hash.h"
#include "Vesk/Ptr.h"

namespace Vesk {

template <class Char>
class StringN;

/// What String8 and Name share. The text is any bytes, zero included, and is never changed in
/// place; strings order as unsigned bytes.
template <>
class StringN<unsigned char> {
 public:
  /// A count, a length, then the bytes and a terminating zero.
  class Data {
   public:
    /// The two texts, one after the other, in a new block; null when both are empty.
    static Ptr<Data> join(std::string_view head, std::string_view tail);

    void referencesInc() const {
      if (VFPtrInterface::enableThreadSafePointers) [[unlikely]] {
        __atomic_add_fetch(&references_, 1, __ATOMIC_RELAXED);
      } else {
        ++references_;
      }
    }
    void referencesDec() const {
      if (__atomic_sub_fetch(&references_, 1, __ATOMIC_ACQ_REL) == 0) destroy();
    }

    std::string_view view() const { return {reinterpret_cast<char const*>(this + 1), length_}; }
    bool operator==(Data const& other) const { return view() == other.view(); }
    bool operator<(Data const& other) const { return view() < other.view(); }

   private:
    explicit Data(U32 length) : length_(length) {}
    void destroy() const noexcept;

    mutable U32 references_ = 1;
    U32 length_;
  };
  class IteratorBase;

  std::string_view view() const { return data_ ? data_->view() : std::string_view(""); }
  std::string stdString() const { return std::string(view()); }
  /// Zero-terminated; lives as long as the string.
  char const* charPtr() const { return view().data(); }
  U32 size() const { return static_cast<U32>(view().size()); }
  bool empty() const { return !data_; }
  U32 hash() const { return hashBytes(view()); }

  friend bool operator==(StringN const& a, StringN const& b) {
    return a.data_ == b.data_ || a.view() == b.view();
  }
  friend bool operator==(StringN const& a, char const* b) { return a.view() == (b ? b : ""); }
  friend std::strong_ordering operator<=>(StringN const& a, StringN const& b) {
    return a.view() <=> b.view();
  }

 protected:
  StringN() = default;
  explicit StringN(std::string_view head, std::string_view tail = {})
      : data_(Data::join(head, tail)) {}

 private:
  Ptr<Data> data_;
};

std::ostream& operator<<(std::ostream& stream, StringN<unsigned char> const& text);

/// 8-bit text.
class String8 : public StringN<unsigned char> {
 public:
  class IteratorConst;
  class Iterator;

  String8() = default;
  /// Null counts as empty.
  String8(char const* text) : StringN(text ? text : "") {}
  String8(std::string_view text) : StringN(text) {}
  String8(std::string const& text) : StringN(text) {}
  String8(StringN const& text) : StringN(text) {}
  /// The rest of the iterated text.
  explicit String8(IteratorConst const& position);

  /// Makes this the `length` bytes of `text` from `offset` on.
  void init(char const* text, U32 offset, U32 length);
  /// At most `length` bytes from `offset` on; empty when `offset` is outside the text.
  String8 substr(S64 offset, U32 length = ~0U) const;

  String8 operator+(String8 const& tail) const { return {view(), tail.view()}; }
  String8 operator+(char const* tail) const { return {view(), tail ? tail : ""}; }
  friend String8 operator+(char const* head, String8 const& tail) {
    return {head ? head : "", tail.view()};
  }
  String8& operator+=(String8 const& tail) { return *this = *this + tail; }

  IteratorConst begin() const;
  IteratorConst end() const;

 private:
  String8(std::string_view head, std::string_view tail) : StringN(head, tail) {}
};

/// The name of an entity, an attribute or a type.
class Name : public StringN<unsigned char> {
 public:
  Name() = default;
  Name(char const* text) : StringN(text ? text : "") {}
  Name(std::string_view text) : StringN(text) {}
  Name(std::string const& text) : StringN(text) {}
  Name(String8 const& text) : StringN(text) {}
  /// Reads a quoted name at `position`.
  Name(String8::IteratorConst& position, String8::IteratorConst const& end);

  static VeskType* _fwkType();
};

/// A position in a text, which it keeps alive.
class StringN<unsigned char>::IteratorBase {
 public:
  String8 const& string() const { return string_; }
  S32 index() const { return index_; }
  /// Whether the position is at or past the end; a negative position never is.
  bool eot() const { return index_ >= 0 && static_cast<U32>(index_) >= string_.size(); }
  /// The text from here on; empty outside the text.
  std::string_view rest() const {
    return index_ < 0 || eot() ? std::string_view() : string_.view().substr(index_);
  }
  /// Zero outside the text.
  char operator*() const { return rest().empty() ? '\0' : rest().front(); }
  void advance(S32 distance = 1) { index_ += distance; }
  bool operator==(IteratorBase const& other) const { return index_ == other.index_; }

 protected:
  IteratorBase(String8 string, S32 index) : string_(std::move(string)), index_(index) {}

 private:
  String8 string_;
  S32 index_;
};

/// Where a text is being read.
class String8::IteratorConst : public IteratorBase {
 public:
  explicit IteratorConst(String8 string = {}, S32 index = 0)
      : IteratorBase(std::move(string), index) {}
  IteratorConst& operator++() {
    advance();
    return *this;
  }
};

/// A text that is being put together from pieces. Its position is the number of bytes so far.
class String8::Iterator : public IteratorConst {
 public:
  Iterator() = default;
  void append(std::string_view piece);
  /// Makes the pieces the iterated text and goes back to its start.
  void finish();

 private:
  std::string pieces_;
};

inline String8::IteratorConst String8::begin() const { return IteratorConst(*this); }
inline String8::IteratorConst String8::end() const {
  return IteratorConst(*this, static_cast<S32>(size()));
}

/// As snprintf, into a string of any length.
[[gnu::format(printf, 1, 2)]] String8 format(char const* pattern, ...);

}  // namespace Vesk
