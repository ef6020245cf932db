// The front end, compiled once for all keys and values. Its traces carry the name of this file.
#include <cstdlib>

#include "Merla/MerlaBaseDummy.h"
#include "Merla/MerlaShadow.h"
#include "Merla/MerlaWriter.h"
#include "Merla/Mounter.h"
#include "Merla/RawMerlaMap.h"

namespace Merla {

using Oskel::AssertException;
using Oskel::InvalidInitializeException;
using Oskel::trace;
using Oskel::Platform::getDebugHandler;

// While a scope is open, replace() sets old parts aside instead of destroying them: a callback to
// the owner may replace an object whose method is still running further up the stack.
RawMerlaMap::CallScope::CallScope(RawMerlaMap& map)
    : map_(map), owner_(map.notifier_ != nullptr ? map.notifier_->owner() : nullptr) {
  ++map_.activeCalls_;
}

RawMerlaMap::CallScope::~CallScope() {
  // Scopes nest, as when the owner closes the table from within attach(), and the outermost one
  // empties the lists. Parts go before handlers, because they hold references to them.
  if (--map_.activeCalls_ != 0) return;
  map_.retired_.clear();
  map_.retiredHandlers_.clear();
}

// Installs `next` before the old part is destroyed or retired. The type_identity_t keeps `next`
// out of template deduction, so that callers can pass nullptr or a pointer to a derived class.
template <class Part>
void RawMerlaMap::replace(std::unique_ptr<Part>& part,
                          std::type_identity_t<std::unique_ptr<Part>> next) {
  part.swap(next);
  if (next && activeCalls_ != 0) retired_.emplace_back(std::move(next));
}

RawMerlaMap::RawMerlaMap(Ops const& ops) : ops_(ops) {}

RawMerlaMap::~RawMerlaMap() {
  // Null if bind() was never called.
  if (handler_) trace(*handler_, 2, "MerlaMap::~MerlaMap() deleting state");
}

// Must precede the other operations, which trace through handler_. The handler made here serves
// until init() replaces it with one named after the table's mode.
void RawMerlaMap::bind(std::string name, std::string path, Notifier* notifier) {
  name_ = std::move(name);
  path_ = std::move(path);
  notifier_ = notifier;
  handler_ = getDebugHandler("MerlaTemp-" + path_);
}

void RawMerlaMap::createDefaultLocalWriter() {
  if (initialized_) controlDetach();
  if (initialized_) return;  // Opened again by the owner, as it heard of a shadow's keys going.
  // Initialized before it is installed, so an exception here leaves the earlier implementation in
  // place.
  auto writer = std::make_unique<MerlaTemporary>(*handler_, name_, ops_);
  writer->initialize();
  md_ = {};
  replace(impl_, std::move(writer));
}

std::unique_ptr<MerlaBase> RawMerlaMap::newPlaceholder() const {
  return std::make_unique<MerlaBaseDummy>(*handler_, name_, ops_);
}

bool RawMerlaMap::isShadow() const {
  return md_.mode == MerlaType::shadow || md_.mode == MerlaType::keyshadow;
}

// Tells whether a second init() asks for what is already open. Two private tables match whatever
// their sizes, a private and a shared one do not. Reader modes need only be equal, but a writer
// must also repeat its sizes: maxSize 1000 after 2000 is refused.
bool RawMerlaMap::isRepeatedInit(MapDescriptor const& md) const {
  if (md.localMem || md_.localMem) return md.localMem == md_.localMem;
  if (md.mode != MerlaType::writer) return md.mode == md_.mode;
  return md.mode == md_.mode && md.maxSize == md_.maxSize && md.fixedCapacity == md_.fixedCapacity;
}

void RawMerlaMap::init(MapDescriptor const& md) {
  trace(*handler_, 2, "MerlaMap::init() name:", name_, " ", md);
  if (initialized_) {
    std::string const text =
        Oskel::concat("MerlaMap::init() name:", name_, " already initialized with ", md_);
    if (!isRepeatedInit(md)) throw InvalidInitializeException(text);
    return trace(*handler_, 1, text);
  }
  bool const isWriter = md.mode == MerlaType::writer;
  // Shared readers and shadows may leave maxSize at 0, and so may a private table in a mode other
  // than writer, unless its capacity is fixed.
  if (md.maxSize == 0 && (isWriter || (md.localMem && md.fixedCapacity))) {
    throwWith<InvalidInitializeException>(
        "MerlaMap::init() 0 is not a valid initialization size for collection ", name_,
        " in writer mode");
  }
  if (!md.localMem && md.mode > MerlaType::keyshadow) {
    throwWith<AssertException>("MerlaMap::init() not a valid reader type:", md.mode);
  }

  CallScope const scope(*this);
  // The table's name enters as the low 16 bits of its hash: 0x12345678 contributes 5678.
  auto handler = getDebugHandler(
      Oskel::concat("Merla-", Hex{Util::hash(name_) & 0xFFFF, 4}, "-", path_, "-", md.mode));
  // The old implementation was built on the old handler, so the handler is retired too and
  // outlives it. The placeholder already uses the new one.
  replace(impl_, std::make_unique<MerlaBaseDummy>(*handler, name_, ops_));
  retiredHandlers_.push_back(std::exchange(handler_, std::move(handler)));
  md_ = md;
  // Set first: a shadow calls its owner, who may close the table, before this returns.
  initialized_ = true;
  try {
    // A private table is opened as a writer whatever its mode says.
    isWriter || md.localMem ? openWriter() : openReaderSide();
  } catch (...) {
    // Undoes a partial opening: the table reads as empty again, and with initialized_ false
    // another init() is possible.
    replace(mounter_, nullptr);
    replace(impl_, newPlaceholder());
    initialized_ = false;
    throw;
  }
  // openWriter() does not pass this setting on, so a value given before init() would otherwise be
  // lost.
  impl_->sampleIs(sample_);
}

void RawMerlaMap::openReaderSide() {
  try {
    // If this constructor throws and the exception is swallowed below, mounter_ stays null, one
    // reason why other methods test it before use.
    mounter_ = std::make_unique<ReaderMounter>(*this);
    mounter_->notify("MerlaMap::init()");
  } catch (InvalidInitializeException const&) {
    // A host sets this variable where no table can be mounted; the table then stays empty.
    if (std::getenv("Q7_CHROOT") == nullptr) throw;
  }
}

void RawMerlaMap::openWriter() {
  // Installed before it is initialized; if that fails, the exception makes init() put a
  // placeholder back.
  replace(impl_, std::make_unique<MerlaWriter>(*handler_, name_, md_.maxSize, md_.localMem, ops_,
                                               md_.fixedCapacity, classType()));
  if (!impl_->initialize()) {
    throw InvalidInitializeException("MerlaMap::init() failed to initialize collection" + name_);
  }
  // A private table has nothing for other processes to mount, so it goes without a mounter.
  if (md_.localMem) return;
  mounter_ = std::make_unique<WriterMounter>(*this);
  mounter_->notify("MerlaMap::init()");
}

// Builds the implementation without installing it. When this throws, attach() has not yet touched
// impl_, so the table stays as it was.
std::unique_ptr<MerlaBase> RawMerlaMap::newReaderSide() {
  if (!isShadow()) return std::make_unique<MerlaReader>(*handler_, name_, ops_);
  if (notifier_ == nullptr) throw AssertException("MerlaMap::attach() notify not set");
  return std::make_unique<MerlaShadow>(*handler_, name_, ops_, *this, *notifier_,
                                       md_.mode == MerlaType::keyshadow, syncGroup_);
}

void RawMerlaMap::attach() {
  if (md_.mode == MerlaType::writer) {
    throw AssertException("MerlaMap::attach() invoked for a writer");
  }
  if (attaching_) return;  // The owner asks from within the first copy.
  CallScope const scope(*this);
  // A shadow still in place is initialized again as the same object. After a detach() the
  // placeholder is there instead, and a new object is made.
  bool const reconnects = isShadow() && impl_->type() == MerlaType::shadow;
  // What takes over if mounting fails: an empty table for a reconnecting shadow, otherwise the
  // implementation that was there before.
  std::unique_ptr<MerlaBase> fallback =
      reconnects ? newPlaceholder() : std::exchange(impl_, newReaderSide());
  // The owner's callback may install another implementation, which must then stay.
  MerlaBase* const candidate = impl_.get();
  // Comparing addresses is enough: a candidate that a callback replaced is kept until the scope
  // ends, so no new object can have its address. Whatever `fallback` holds at the end is retired,
  // not destroyed at once.
  auto const finish = [&](bool success) {
    attaching_ = false;
    if (!success && impl_.get() == candidate) impl_.swap(fallback);
    replace(fallback, nullptr);
  };

  trace(*handler_, 2, "MerlaMap::attach() attempting to attach ", rootPath(), " as ", md_.mode);
  // Passed on before initialize(), so that the settings already apply to a first copy made there.
  candidate->yieldTimeIs(yieldTime_);
  candidate->sampleIs(sample_);
  candidate->notifying(notifying_);
  attaching_ = true;
  bool success = false;
  try {
    success = candidate->initialize();
  } catch (...) {
    // An exception leaves a reconnecting shadow installed, as success would, but removes a new
    // candidate. When initialize() returns false, both are removed.
    finish(reconnects);
    throw;
  }
  finish(success);
  if (success) return trace(*handler_, 2, "MerlaMap::attach() successful");
  trace(*handler_, 1, "MerlaMap::attach() initialize failed for ", rootPath());
}

void RawMerlaMap::detach() {
  CallScope const scope(*this);
  trace(*handler_, 1, "MerlaMap::detach() ", rootPath());
  // A shadow tells its owner of each key that it drops, and by then the table reads as empty.
  auto placeholder = std::make_unique<MerlaBaseDummy>(*handler_, name_, ops_);
  // Stays valid through the moves below, which pass on ownership and not the object. If the owner
  // replaces the placeholder during detach(), the scope keeps it, and this object within it.
  MerlaBase& detached = *impl_;
  placeholder->detachedIs(std::move(impl_));
  impl_ = std::move(placeholder);
  detached.detach();
}

void RawMerlaMap::controlDetach() {
  CallScope const scope(*this);
  replace(mounter_, nullptr);
  // Cleared before detach(), whose callbacks may reach the owner: it can then call init() at once,
  // and the new table's attach() is not mistaken for a nested one.
  initialized_ = attaching_ = false;
  detach();
}

// For a reader or shadow, damage empties the table, is recorded, and leads to a later attempt to
// mount. A writer or private table keeps its implementation and passes the exception on.
void RawMerlaMap::corruptionDetected(std::string const& reason) {
  std::string const text = "MerlaMap::corruptionDetected() " + rootPath() + " " + reason;
  trace(*handler_, 1, text);
  if (md_.mode == MerlaType::writer || md_.localMem) throw CorruptionDetectedException(text);
  CallScope const scope(*this);
  detach();
  Util::writeCorruptionFile(*handler_, rootPath(), reason);
  // The owner may have closed the table during detach(), and then there is no mounter left.
  if (mounter_) mounter_->retryLater();
}

// Leaves impl_ installed, so that a following attach() can reconnect the same shadow.
void RawMerlaMap::handleDisconnect() {
  constexpr char text[] = "MerlaMap::handleDisconnect()";
  trace(*handler_, 1, text);
  if (!isShadow()) {
    throwWith<AssertException>("ReaderMounter::handleDisconnect() wrong type:", md_.mode);
  }
  if (mounter_) mounter_->notify(text);
}

// Gives `fallback` when damage has been handled by detaching. For a writer or private table
// corruptionDetected() throws, and the exception leaves through here.
template <class Result, class Read>
Result RawMerlaMap::safelyRead(Result fallback, Read read) const {
  try {
    return read();
  } catch (CorruptionDetectedException const& corruption) {
    unlocked().corruptionDetected(corruption.msg());
    return fallback;
  }
}

// A change has no fallback result, so even after damage was handled by detaching it ends in an
// AssertException. For a writer the CorruptionDetectedException comes first.
template <class Change>
decltype(auto) RawMerlaMap::safelyChange(char const* operation, Change change) {
  try {
    return change();
  } catch (CorruptionDetectedException const& corruption) {
    corruptionDetected(corruption.msg());
    throwWith<AssertException>("MerlaMap::", operation, "() in no man's land");
  }
}

// Passes pointers through safelyRead(), so that the fallback can be the shared empty value and no
// value is copied.
RawValue const& RawMerlaMap::rawLookup(RawKey const& key, bool& found) const {
  return *safelyRead(ops_.emptyValue, [&] { return &impl_->lookup(key, found); });
}

RawValue const& RawMerlaMap::rawDirectLookup(RawKey const& key, bool& found) const {
  return *safelyRead(ops_.emptyValue, [&] { return &impl_->directLookup(key, found); });
}

bool RawMerlaMap::rawFirst(RawValue& value, IterHint& hint) const {
  return safelyRead(false, [&] { return impl_->first(value, hint); });
}

bool RawMerlaMap::rawNext(RawKey const& key, RawValue& value, IterHint& hint) const {
  return safelyRead(false, [&] { return impl_->next(key, value, hint); });
}

RawValue const* RawMerlaMap::rawWrite(RawValue const& value, bool overwrite) {
  return safelyChange("safeWrite", [&] { return impl_->write(value, overwrite); });
}

bool RawMerlaMap::rawRemove(RawKey const& key, RawValue& removed) {
  return safelyChange("safeRemove", [&] { return impl_->remove(key, removed); });
}

RawValue& RawMerlaMap::rawDirectWrite(RawKey const& key) {
  return *safelyChange("directWrite", [&] { return &impl_->directWrite(key); });
}

void RawMerlaMap::directCommit() {
  safelyChange("directCommit", [&] { impl_->directCommit(); });
}

// Without a mounter, as for a private table, both counts stay as the implementation gave them.
template <class Counters>
Counters RawMerlaMap::withMounterCounts(Counters counters) const {
  if (mounter_) {
    counters.mounterNotifications = mounter_->notifyCount();
    counters.remountTimeouts = mounter_->remountTimeouts();
  }
  return counters;
}

Reader::Counters RawMerlaMap::readerCounters() const {
  return withMounterCounts(impl_->readerCounters());
}

Writer::Counters RawMerlaMap::writerCounters() const {
  return withMounterCounts(impl_->writerCounters());
}

// After a detach() the placeholder forwards this to the implementation that it keeps.
void RawMerlaMap::cleanup() {
  trace(*handler_, 5, "MerlaMap::cleanup() ", rootPath());
  impl_->cleanup();
}

bool RawMerlaMap::validate() {
  trace(*handler_, 5, "MerlaMap::validate() ", rootPath());
  return impl_->validate();
}

bool RawMerlaMap::validateFiles() {
  trace(*handler_, 5, "MerlaMap::validateFiles() ", rootPath());
  return impl_->validateFiles();
}

U32 RawMerlaMap::mountStatus() const {
  trace(*handler_, 5, "MerlaMap::mountStatus() ", rootPath());
  return impl_->mountStatus();
}

U64 RawMerlaMap::sequence() const {
  trace(*handler_, 5, "MerlaMap::sequence() ", rootPath());
  return impl_->sequence();
}

// Joins name and process id: "abc" and 42 give "abc:42". The name is filled in by the call, which
// must therefore come before the text is built.
std::string RawMerlaMap::owner() const {
  std::string name;
  U32 const pid = Util::readOwnerPid(*handler_, rootPath(), name);
  return name + ":" + std::to_string(pid);
}

// Remembered as well as passed on, because attach() hands the setting to each candidate. Switching
// it on also prods the mounter.
void RawMerlaMap::notifying(bool on) const {
  trace(*handler_, 5, "MerlaMap::notifying() ", rootPath(), " notifying:", on);
  notifying_ = on;
  impl_->notifying(on);
  if (on && mounter_) mounter_->notify("Notifications enabled");
}

// Takes effect on the current implementation at once, and on later ones through attach().
void RawMerlaMap::yieldTimeIs(double const& seconds) const {
  trace(*handler_, 5, "MerlaMap::yieldTimeIs() ", rootPath(), " yieldTime:", seconds);
  yieldTime_ = seconds;
  impl_->yieldTimeIs(seconds);
}

// Kept for both init() and attach(), which repeat it to the implementation they start.
void RawMerlaMap::sampleIs(U32 slots) const {
  trace(*handler_, 5, "MerlaMap::sampleIs() ", rootPath(), " sample:", slots);
  sample_ = slots;
  impl_->sampleIs(slots);
}

}  // namespace Merla
