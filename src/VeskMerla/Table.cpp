/*
 * Finds a table's three counters in the process's writer by name, so tables whose attributes share
 * a name share their counts.
 */
#include "VeskMerla/Table.h"

#include "Zorv/Writer.h"

namespace VeskMerla {
namespace {

std::uint64_t& counter(std::string const& name) {
  return *Zorv::writer().counter(Zorv::CounterKey(name));
}

}  // namespace

CallCounters::CallCounters(std::string const& attribute)
    : is(counter(attribute + "Is")),
      del(counter(attribute + "Del")),
      notify(counter(attribute + "Notify")) {}

}  // namespace VeskMerla
