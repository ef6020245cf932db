/*
 * Keeps the process-wide register of demultiplexers. The base constructor enters each under a
 * freshly numbered name and its destructor takes it out, while the iterator walks the register and
 * stops only where the cast to an attribute-log demultiplexer succeeds.
 */
#include "Vesk/runtime/Demuxer.h"

namespace Vesk {

using NboAttrLog::DemuxerManager;

Ptr<DemuxerManager> globalNboAttrLogDemuxerManager() {
  // Never destroyed: a host's static link may outlast any static of ours.
  static auto* const manager = new DemuxerManager;
  return manager;
}

Ptr<NboAttrLog::Demuxer> demuxFor(Ptr<NboAttrLog::In const> const& in) {
  return in ? in->demuxer() : nullptr;
}

BaseDemuxer::BaseDemuxer() {
  auto const manager = globalNboAttrLogDemuxerManager();
  name_ = format("demuxer%llu", ++manager->lastNumber_);
  manager->demuxers_._memberAdd(makePtr<DemuxerManager::Member>(name_, this));
}

BaseDemuxer::~BaseDemuxer() { globalNboAttrLogDemuxerManager()->demuxers_._memberDel(name_); }

DemuxerManager::NboDemuxerIterator::NboDemuxerIterator(DemuxerManager& manager)
    : manager_(&manager), position_(&manager.demuxers_) {
  settle();
}

DemuxerManager::NboDemuxerIterator& DemuxerManager::NboDemuxerIterator::operator++() {
  // Cleared here because settle() assigns nothing once the position is at the end; otherwise the
  // iterator would still stand on the last demultiplexer.
  current_ = nullptr;
  position_.advance();
  settle();
  return *this;
}

void DemuxerManager::NboDemuxerIterator::settle() {
  while (position_ && !(current_ = dynamic_cast<Demuxer*>(position_.value()))) position_.advance();
}

}  // namespace Vesk
