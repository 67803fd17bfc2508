#pragma once
// The session's measurements as one CSV table, as `zentrel capture
// --measurements` writes it: a header line, then one line per entry in the
// order they were added:
//   channel,reference,measurement,value,unit,sweeps,message
// channel and reference as their labels ("1", "A"), the value in the
// unit's base (shortest round-trip text; empty when the entry failed), the
// number of completed sweeps the value was taken after, and the text shown
// instead of a value when there is one ("No data", "Full period required").

#include <string>

namespace zn::app {

class MeasurementList;
class ChannelList;

std::string measurement_table_csv(const MeasurementList& list, const ChannelList& channels);

}  // namespace zn::app
