// The arguments of a constructor or a function, as reflection passes them.
#pragma once

#include <initializer_list>

#include "Vesk/LinkedQueue.h"
#include "Vesk/runtime/GenericIf.h"

namespace Vesk {

/// Arguments by position, each an adapter or null. Copies share the adapters.
class GenericIf::List {
 public:
  using VeskGenericIf = QueueMember<Ptr<GenericIf>>;
  using Queue = LinkedQueue<VeskGenericIf, GenericIf, Ptr<GenericIf>>;

  static constexpr char const* veskTypeName = "Vesk::GenericIf::List";
  static constexpr char const* veskShortName = "List";
  static VeskType* _fwkType();

  List() = default;
  List(std::initializer_list<Ptr<GenericIf>> arguments);

  Queue const& genericIf() const { return queue_; }
  void genericIfEnq(Ptr<GenericIf> argument) { queue_.enq(std::move(argument)); }

 private:
  Queue queue_;
};

/// The adapter of a list: `List_::GenericIf_Is({reflect(name), reflect(24U)})`.
class GenericIf::List_ : public GenericIf {
 public:
  explicit List_(List const& list = {}, bool readOnly = false) : GenericIf(readOnly), list_(list) {}
  static Ptr<List_> GenericIf_Is(List const& list, bool readOnly = false);

  VeskType* type() const override { return List::_fwkType(); }
  void* voidPtrIs(Ptr<VeskType const> const& type) const override;
  String8 strRep() const override;
  using GenericIf::clone;
  Ptr<GenericIf> clone() override { return GenericIf_Is(list_, readOnly()); }

 private:
  mutable List list_;
};

/// The reference that an argument holds; null when there is no argument.
template <class Reference>
Reference argumentOrNull(GenericIf const* argument) {
  return argument ? argument->as<Reference>() : nullptr;
}

/// Takes the arguments of a list in turn. It reads a copy, so the caller's list stays as it is.
class ArgumentReader {
 public:
  /// A TypeException unless `list` is a GenericIf::List_.
  explicit ArgumentReader(GenericIf const* list);
  ArgumentReader(ArgumentReader const&) = delete;
  ArgumentReader& operator=(ArgumentReader const&) = delete;

  bool atEnd() const { return !position_; }
  /// Valid while the reader lives. A missing or null argument is a TypeException that names
  /// `parameter`.
  GenericIf const& next(char const* parameter);
  /// For a parameter that is a reference, a null argument stands for no entity.
  template <class T>
  decltype(auto) next(char const* parameter) {
    if constexpr (isPtr<T>) {
      return argumentOrNull<T>(nextOrNull(parameter));
    } else {
      return next(parameter).as<T>();
    }
  }
  /// An argument that is left over is an UnknownArgException that names `subject`.
  void finish(char const* subject) const;

 private:
  GenericIf const* nextOrNull(char const* parameter);

  GenericIf::List::Queue arguments_;
  GenericIf::List::Queue::IteratorConst position_;
};

}  // namespace Vesk
