/*
 * Controls a radio device through a common parameter interface. The base class decodes 4-octet
 * parameters by id into setters, getters and stored fields. NoneDeviceControl has no hardware, and
 * its Process copies the requested values into the current ones. Tavik7DeviceControl forwards
 * every call to a driver context: base fields are pushed into the context after each SetParam and
 * pulled back before each GetParam. The factory picks the class by radio type and returns null for
 * other types.
 */
#include "radio/device_control.h"

#include <cstring>

namespace {

// Open substitutes these values for an address or time-out left at zero.
constexpr uint32_t default_address = 1;
constexpr uint32_t default_timeout_response = 5000;
constexpr uint32_t default_timeout_request = 30000;

template <typename T>
T read_value(const void* data)
{
    T value;
    // memcpy reads a value of any alignment from the caller's untyped buffer without breaking
    // aliasing rules.
    std::memcpy(&value, data, sizeof value);
    return value;
}

template <typename T>
void write_value(void* data, T value)
{
    std::memcpy(data, &value, sizeof value);
}

// The driver takes its time-outs as signed 64-bit values; a parameter beyond
// 2^31 reads as negative there, which the driver takes for "not set".
int64_t widen(uint32_t value)
{
    // Example: 3000000000 becomes -1294967296.
    return int64_t(int32_t(value));
}

} // namespace

// ---- BaseDeviceControl ---------------------------------------------------------

void BaseDeviceControl::Process(const Mux::timeval&)
{
    // With no hardware behind it, the device reports back exactly what was last requested.
    freq = freqSet;
    sql = sqlSet;
    typeEmission = typeEmissionSet;
}

void BaseDeviceControl::resetValues()
{
    freqSet = 0.0f;
    freq = 0.0f;
    sqlSet = SquelshNoConfig;
    sql = SquelshNoConfig;
    typeEmissionSet = TypeEmissionNone;
    typeEmission = TypeEmissionNone;
}

//   id                          SetParam                 GetParam
//   ParamFreq                   SetFreq(float)           GetFreq()
//   ParamTypeEmission           SetTypeEmission(int)     GetTypeEmission()
//   ParamSQL                    SetSQL(int)              GetSQL()
//   ParamFreqMin/Max/Step       refused                  the range
//   ParamAddress, time-outs     stored                   refused
//   anything else               refused                  refused
bool BaseDeviceControl::SetParam(DeviceControlParamIDType id, void* data, int size)
{
    // Every parameter is a 32-bit float or integer, so any other size is refused before the buffer
    // is read.
    if (!data || size != 4)
        return false;
    switch (id) {
    case ParamFreq:
        SetFreq(read_value<float>(data));
        return true;
    case ParamTypeEmission:
        SetTypeEmission(read_value<int32_t>(data));
        return true;
    case ParamSQL:
        SetSQL(SquelshType(read_value<int32_t>(data)));
        return true;
    case ParamAddress:
        // These three are only stored here; a subclass passes them on to its driver.
        address = read_value<uint32_t>(data);
        return true;
    case ParamTimeoutResponse:
        timeoutResponse = read_value<uint32_t>(data);
        return true;
    case ParamTimeoutRequest:
        timeoutRequest = read_value<uint32_t>(data);
        return true;
    default:
        return false;
    }
}

bool BaseDeviceControl::GetParam(DeviceControlParamIDType id, void* data, int size)
{
    if (!data || size != 4)
        return false;
    switch (id) {
    case ParamFreq:
        write_value<float>(data, GetFreq());
        return true;
    case ParamTypeEmission:
        write_value<int32_t>(data, GetTypeEmission());
        return true;
    case ParamSQL:
        write_value<int32_t>(data, GetSQL());
        return true;
    case ParamFreqMin:
        write_value<float>(data, freqMin);
        return true;
    case ParamFreqMax:
        write_value<float>(data, freqMax);
        return true;
    case ParamFreqStep:
        write_value<float>(data, freqStep);
        return true;
    default:
        return false;
    }
}

// ---- NoneDeviceControl -------------------------------------------------------

bool NoneDeviceControl::Open()
{
    freqMin = 0.0f;
    freqMax = 500.0f;
    freqStep = 0.0001f;
    // Values set before Open are cleared here.
    resetValues();
    return true;
}

// ---- Tavik7DeviceControl -------------------------------------------------------

Tavik7DeviceControl::Tavik7DeviceControl() : BaseDeviceControl("Tavik7", RadioTypeTavik7)
{
    // Plain data throughout: the channel is opened from the zero state.
    std::memset(static_cast<void*>(&context_), 0, sizeof context_);
    context_.radio_addr = default_address;
}

Tavik7DeviceControl::~Tavik7DeviceControl()
{
    tavik7_radio_control_close(&context_);
}

void Tavik7DeviceControl::paramsToDriver()
{
    context_.radio_addr = address;
    context_.to_wait_response = widen(timeoutResponse);
    context_.to_send_request = widen(timeoutRequest);
    context_.freq_min = freqMin;
    context_.freq_max = freqMax;
    context_.freq_step = freqStep;
}

bool Tavik7DeviceControl::Open()
{
    // A zero value means the parameter was never set.
    if (address == 0)
        address = default_address;
    if (timeoutResponse == 0)
        timeoutResponse = default_timeout_response;
    if (timeoutRequest == 0)
        timeoutRequest = default_timeout_request;
    // Open fixes the range, replacing any value set before.
    freqMin = 100.0f;
    freqMax = 500.0f;
    freqStep = 0.008333f;
    resetValues();
    // The parameters are pushed into the context before the driver opens it, so the driver opens
    // with them.
    paramsToDriver();
    tavik7_radio_control_open(&context_);
    return true;
}

bool Tavik7DeviceControl::Close()
{
    tavik7_radio_control_close(&context_);
    return true;
}

int Tavik7DeviceControl::Read(void* buffer, int size)
{
    return tavik7_radio_control_read(&context_, buffer, size);
}

// The request goes through a buffer of the vector's capacity, so that its
// octets are only ever written into elements the vector holds.
int Tavik7DeviceControl::Read(std::vector<unsigned char>& buffer)
{
    // The buffer's size is taken from the capacity, not the current size. Example: with capacity
    // 256 and 40 octets read, buffer ends up holding those 40. A result of 0 or less leaves buffer
    // unchanged.
    std::vector<unsigned char> octets(buffer.capacity());
    int n = Read(octets.data(), int(octets.size()));
    if (n > 0)
        buffer.assign(octets.begin(), octets.begin() + n);
    return n;
}

int Tavik7DeviceControl::Write(void* octets, int count)
{
    return tavik7_radio_control_write(&context_, octets, count);
}

int Tavik7DeviceControl::Write(const std::vector<unsigned char>& octets)
{
    return tavik7_radio_control_write(&context_, octets.data(), int(octets.size()));
}

void Tavik7DeviceControl::Process(const Mux::timeval& now)
{
    tavik7_radio_control_process(&context_, now);
}

int Tavik7DeviceControl::ShowFd(int fd)
{
    return tavik7_radio_control_showfd(&context_, fd);
}

int Tavik7DeviceControl::Show(void* buffer, int size)
{
    return tavik7_radio_control_show(&context_, static_cast<char*>(buffer), size);
}

int Tavik7DeviceControl::Show(std::vector<unsigned char>& buffer)
{
    // An empty vector returns 0 without calling the driver.
    if (buffer.empty())
        return 0;
    return Show(buffer.data(), int(buffer.size()));
}

bool Tavik7DeviceControl::isConnected()
{
    return tavik7_radio_control_isconnected(&context_) != 0;
}

bool Tavik7DeviceControl::hasProtocolErorr()
{
    return tavik7_radio_control_protocol_error(&context_) != 0;
}

bool Tavik7DeviceControl::hasHardwareErorr()
{
    return tavik7_radio_control_hardware_error(&context_) != 0;
}

void Tavik7DeviceControl::SetFreq(float mhz)
{
    // The requested value is recorded before it is forwarded, so Process-style reporting and the
    // driver agree on what was asked.
    freqSet = mhz;
    tavik7_radio_control_set_freq(&context_, mhz);
}

float Tavik7DeviceControl::GetFreq()
{
    // Each call refreshes the cached value from the driver.
    freq = tavik7_radio_control_get_freq(&context_);
    return freq;
}

void Tavik7DeviceControl::SetSQL(SquelshType squelsh)
{
    sqlSet = squelsh;
    tavik7_radio_control_set_sql(&context_, squelsh);
}

IDeviceControl::SquelshType Tavik7DeviceControl::GetSQL()
{
    sql = SquelshType(tavik7_radio_control_get_sql(&context_));
    return sql;
}

void Tavik7DeviceControl::SetTypeEmission(TypeEmissionType type)
{
    typeEmissionSet = type;
    tavik7_radio_control_set_type_emission(&context_, type);
}

IDeviceControl::TypeEmissionType Tavik7DeviceControl::GetTypeEmission()
{
    typeEmission = tavik7_radio_control_get_type_emission(&context_);
    return typeEmission;
}

bool Tavik7DeviceControl::SetParam(DeviceControlParamIDType id, void* data, int size)
{
    bool result = BaseDeviceControl::SetParam(id, data, size);
    // All fields are pushed after every call, even a refused one.
    paramsToDriver();
    return result;
}

bool Tavik7DeviceControl::GetParam(DeviceControlParamIDType id, void* data, int size)
{
    address = context_.radio_addr;
    // Pulling the values back reverses widen: a time-out of -1294967296 reads as 3000000000 again.
    timeoutResponse = uint32_t(context_.to_wait_response);
    timeoutRequest = uint32_t(context_.to_send_request);
    freqMin = context_.freq_min;
    freqMax = context_.freq_max;
    freqStep = context_.freq_step;
    return BaseDeviceControl::GetParam(id, data, size);
}

// ---- factory -----------------------------------------------------------------

IDeviceControl* DeviceControlFactory::createDeviceControl(IDeviceControl::RadioTypeType type)
{
    switch (type) {
    case IDeviceControl::RadioTypeNone:
        return new NoneDeviceControl;
    case IDeviceControl::RadioTypeTavik7:
        return new Tavik7DeviceControl;
    default:
        // An unknown type yields null, so callers must check the result.
        return nullptr;
    }
}
