// Configuration payloads (GW_SET_CONFIG, ALI_SET_CONFIG, DLI_SET_CONFIG).
//
// Their layouts are not built yet: the dispatch tables name these converters
// so that every id of the protocol has its entry, and each of them keeps the
// converter contract (null checks, header copy) and refuses the payload with
// CONVERT_ERROR, so that no configuration is taken or sent half-read.

#include "lineif/convert.h"
#include "lineif/convert_support.h"

namespace lineif {

using namespace detail;

namespace {

int recv_not_built(const unsigned char*, int, s_data_cmd&) { return CONVERT_ERROR; }
int trans_not_built(const s_data_cmd&, unsigned char*, int) { return CONVERT_ERROR; }

} // namespace

LINEIF_TRANS(config, trans_not_built)
LINEIF_TRANS(v2_config, trans_not_built)
LINEIF_RECV(analog_config, recv_not_built)
LINEIF_TRANS(analog_config, trans_not_built)
LINEIF_RECV(v2_analog_config, recv_not_built)
LINEIF_TRANS(v2_analog_config, trans_not_built)
LINEIF_RECV(digital_config, recv_not_built)
LINEIF_TRANS(digital_config, trans_not_built)
LINEIF_RECV(v2_digital_config, recv_not_built)
LINEIF_TRANS(v2_digital_config, trans_not_built)

} // namespace lineif
