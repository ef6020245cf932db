// What the tests of the configuration share.
#pragma once

#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "Nat/values/Samples.h"
#include "Vesk/LogTesting.h"

namespace Ip::Nat {

using Vesk::AdapterFlag;
using Vesk::makePtr;
using Vesk::Ptr;

// Two consecutive addresses: range(1) runs from address 1 to 2. Different numbers give different
// values, though neighbouring ones share an address.
inline PoolRange range(U32 number) { return {IpAddr(number), IpAddr(number + 1)}; }

/// Writes down what it hears of a configuration, and then does what `react` says.
class ConfigDiary : public Config::Notifiee {
 public:
  using Config::Notifiee::Notifiee;

  void onConnLimit() override { note("connLimit"); }
  void onUdpTimeout() override { note("udpTimeout"); }
  void onPoolConfig(Vesk::Name name) override { note("pool " + name.stdString()); }
  void onIntfConfig(Vesk::Name name) override { note("intf " + name.stdString()); }
  void onServiceListConfig(Vesk::Name name) override { note("list " + name.stdString()); }
  void onHostConnectionConfig(IpAddr) override { note("host"); }
  void onIsNondestructing() override { note("isNondestructing"); }
  void onZeroReferences() override { note("zero"); }
  // Appends directly instead of through note(), so a react that throws is not run again while its
  // own failure is being reported.
  void onNotificationException(Vesk::AttributeId id) override {
    heard_ += "failed " + std::to_string(id) + ";";
  }

  // Empties the diary while reading it, so the next text holds only what came after this call.
  std::string take() { return std::exchange(heard_, {}); }
  std::function<void()> react;

 private:
  // The entry is written before react runs, so it survives a react that throws or lets go of the
  // entity.
  void note(std::string const& what) {
    heard_ += what + ";";
    if (react) react();
  }
  std::string heard_;
};

/// Calls a function for each change of a pool.
class PoolHook : public PoolConfig::Notifiee {
 public:
  PoolHook(Ptr<PoolConfig> const& pool, std::function<void()> hook)
      : PoolConfig::Notifiee(pool), hook_(std::move(hook)) {}
  void onPoolRange(PoolRange const&) override { hook_(); }
  void onPrefixLen() override { hook_(); }

 private:
  std::function<void()> hook_;
};

}  // namespace Ip::Nat
