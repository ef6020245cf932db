/*
 * Reacts to file events and a timer so that readers and the writer find each other again after a
 * restart or damage. On the reader's side an event or timeout leads through notify() to mount(),
 * which compares the number in the fenix file with the mounted one, and the timer is armed again
 * while the mount is incomplete. On the writer's side two watches feed one notify(), which answers
 * a damage report by validating the table and writing the fenix file. That write is in turn the
 * event the readers wait for.
 */
#include "Merla/Mounter.h"

#include <sys/inotify.h>
#include <syslog.h>

#include "Merla/runtime/Util.h"

namespace Merla {

RawMerlaMap::ReaderMounter::ReaderMounter(RawMerlaMap& map)
    : Mounter(map),
      timer_(Oskel::Platform::getTimerControl(this)),
      fenixWatch_(handler(), map.rootPath() + "/" + FileName::fenix, *this) {
  // Unlike in WriterMounter, a failed watch does not throw, as a reader may start before its
  // writer.
  if (fenixWatch_.initialize()) return;
  trace(1, "ReaderMounter::ReaderMounter() failed to initialize watch, try to recompute path");
  fenixWatch_.recomputePath();
}

// A shadow that is mounted but not connected does not count, so its timer keeps trying.
bool RawMerlaMap::ReaderMounter::fullyAttached() const {
  return map_.mountStatus() == (map_.isShadow() ? mountedAndConnected : mounted);
}

void RawMerlaMap::ReaderMounter::retryLater() {
  trace(5, "MerlaMap::ReaderMounter::notify() arming remount timer");
  timer_->arm(retryInterval);
}

void RawMerlaMap::ReaderMounter::notify(std::string const& eventName) {
  // Mounting can run the owner's callback, which may close the table and replace this mounter; the
  // scope keeps it alive until the call ends.
  CallScope const scope(map_);
  trace(5, "ReaderMounter::notify() ", map_.rootPath(), " eventName: ", eventName);
  ++notifyCount_;
  if (eventName == FileName::corruptionDetected || !inService()) return;
  if (!map_.notifying_) {
    return trace(5,
                 "ReaderMounter::notify() ignoring notify because merlaMap notifications are off.");
  }
  try {
    mount(eventName);
  } catch (...) {
    // Armed before the exception leaves, so that a failed mount is tried again.
    retryLater();
    throw;
  }
  if (!fullyAttached()) return retryLater();
  remountTimeouts_ = 0;
  timer_->disarm();
}

// With 42 mounted, reading 42 attaches only if the mount is incomplete, whereas reading 43
// detaches and attaches anew. If both numbers are 0 there is nothing to do.
void RawMerlaMap::ReaderMounter::mount(std::string const& eventName) {
  U32 const fenix = FenixFile::read(handler(), map_.rootPath());
  U32 const mountedFenix = map_.fenixId();
  trace(2, "MerlaMap::ReaderMounter::notify() eventName: ", eventName, " fenixId: ", fenix,
        " merlaMap.fenixId: ", mountedFenix, " mode: ", map_.md_.mode);
  if (fenix == mountedFenix) {
    if (fenix != 0 && !fullyAttached()) map_.attach();
    return;
  }
  if (mountedFenix != 0) map_.detach();
  // Asked again because detach() may have let the owner close the table.
  if (inService()) map_.attach();
}

void RawMerlaMap::ReaderMounter::timeout() {
  CallScope const scope(map_);
  // Copied because a successful notify() sets the counter back to 0, and the message below still
  // needs the number.
  U32 const timeouts = ++remountTimeouts_;
  if (timeouts == 1) {
    trace(1, "ReaderMounter::timeout() start retrying to mount ", map_.name_,
          ". This message can be safely ignored if the writer is not running.");
  }
  notify("remount timeout");
  if (!fullyAttached()) return;
  std::string const text =
      Oskel::concat("CANARY: ", handler().name(), " ReaderMounter::timeout() remounted after ",
                    timeouts, " timeouts");
  trace(1, text);
  openlog(nullptr, LOG_PID | LOG_NDELAY, LOG_LOCAL5);
  syslog(LOG_DEBUG, "%s", text.c_str());
  closelog();
}

// IN_CLOSE_WRITE comes when a writing process closes the file, so the number has been written by
// the time of the event.
FenixWatcher::FenixWatcher(Watcher& writerMounter, std::string const& directory)
    : Watcher(writerMounter.handler()),
      writerMounter_(writerMounter),
      watch_(handler(), IN_CLOSE_WRITE, directory + "/" + FileName::fenix, *this) {}

// An inotify watch belongs to the file and not to its name, so a file created anew under the same
// name needs a new watch.
void FenixWatcher::resetWatch() {
  Mem::InotifyMgr::removeWatch(&watch_);
  if (Mem::InotifyMgr::registerWatch(&watch_)) return;
  trace(1, "FenixWatcher::resetWatch() failed to reset watch on ", watch_.path());
}

RawMerlaMap::WriterMounter::WriterMounter(RawMerlaMap& map)
    : Mounter(map),
      root_(map.name_),
      dirWatch_(handler(), root_, *this),
      fenixWatcher_(*this, root_.directory()) {
  bool const watchesDirectory = dirWatch_.initialize();
  if (watchesDirectory && fenixWatcher_.initialize()) return;
  traceAndThrow<Oskel::InvalidInitializeException>(
      0, "WriterMounter::WriterMounter() unable to initialize watch for ",
      watchesDirectory ? "fenix file in " : "", "rootPath: ", root_.directory());
}

void RawMerlaMap::WriterMounter::notify(std::string const&) {
  trace(2, "WriterMounter::notify() ", root_.directory());
  ++notifyCount_;
  // A detached writer has no say, and the directory may be another's by now.
  if (map_.type() != MerlaType::writer) return;
  // The report file decides, not the event's name, since both watches arrive here. If the answer
  // throws, validateFiles() does not run and the report stays.
  if (Mem::fileExists(handler(), root_.fullPath(FileName::corruptionDetected))) answerReport();
  map_.validateFiles();
}

void RawMerlaMap::WriterMounter::answerReport() {
  std::string const reason =
      Util::fileRead(handler(), root_.fullPath(FileName::corruptionDetected));
  // A repeated reason is not traced again, but the table is still validated.
  if (!reason.empty() && reason != lastReason_) {
    trace(1, "WriterMounter::notify() corruptDetected: ", reason);
    lastReason_ = reason;
  }
  if (!map_.validate()) {
    traceAndThrow<CorruptionDetectedException>(0,
                                               "WriterMounter::notify() failed merla validation");
  }
  // Must be asked before the write, which creates the file if it is missing.
  bool const hadFenixFile = Mem::fileExists(handler(), root_.fullPath(FileName::fenix));
  // Written even though the number is unchanged, because closing the file is what brings the
  // detached readers back.
  FenixFile::write(handler(), root_.directory(), map_.fenixId());
  if (!hadFenixFile) {
    fenixWatcher_.resetWatch();
    FenixFile::validate(handler(), root_.directory(), map_.fenixId());
  }
  trace(1, "WriterMounter::notify() merla validation ok");
}

}  // namespace Merla
