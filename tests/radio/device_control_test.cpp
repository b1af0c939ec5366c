// The device-control interface: the factory, the defaults of the base, the
// device that does nothing, and the Tavik7 adapter over its driver.

#include "radio/device_control.h"

#include "framework/manual_clock.h"
#include "tests/radio/tavik7_support.h"

#include <gtest/gtest.h>

#include <memory>

using namespace tavik7test;

namespace {

using Control = std::unique_ptr<IDeviceControl>;

// Casts a plain int to the type enumeration so tests can pass values the enumeration does not
// name, such as 2 and -1, for which the factory is expected to return null.
Control create(int type)
{
    return Control(DeviceControlFactory::createDeviceControl(IDeviceControl::RadioTypeType(type)));
}

// The plain base, which only its subclasses can name.
class PlainDeviceControl : public BaseDeviceControl {};

// Hands SetParam the address and size of the value as typed, so the template argument decides the
// size: float, int32_t and uint32_t give 4 octets, the one size the parameter test expects every
// class to accept.
template <typename T>
bool set(IDeviceControl& control, IDeviceControl::DeviceControlParamIDType id, T value)
{
    return control.SetParam(id, &value, sizeof value);
}

// Runs one Process pass at the loop's time, then reads at most 64 octets; a Read of zero or less
// yields empty Bytes, so an empty result means no request was pending.
Bytes request_of(IDeviceControl& control)
{
    Mux::timeval now;
    Mux::loopTime(now);
    control.Process(now);
    uint8_t octets[64];
    int n = control.Read(octets, sizeof octets);
    return Bytes(octets, octets + (n > 0 ? n : 0));
}

} // namespace

TEST(DeviceControlFactory, MakesOneObjectPerKnownType)
{
    // Only types 0 and 1 are known; everything else, negative included, yields no object.
    EXPECT_EQ(create(2), nullptr);
    EXPECT_EQ(create(-1), nullptr);
    Control none = create(0);
    ASSERT_NE(none, nullptr);
    EXPECT_EQ(none->GetName(), "None");
    EXPECT_EQ(none->GetType(), IDeviceControl::RadioTypeNone);
    Control tavik = create(1);
    ASSERT_NE(tavik, nullptr);
    EXPECT_EQ(tavik->GetName(), "Tavik7");
    EXPECT_EQ(tavik->GetType(), IDeviceControl::RadioTypeTavik7);
    // A freshly made Tavik7 control is not connected until it has opened and heard from its
    // station.
    EXPECT_FALSE(tavik->isConnected());
}

TEST(NoneDeviceControl, IsConnectedAndTakesValuesOnProcess)
{
    Control none = create(0);
    EXPECT_TRUE(none->isConnected());
    EXPECT_TRUE(none->Open());
    EXPECT_TRUE(none->isConnected());
    EXPECT_EQ(none->GetFreq(), 0.0f);
    EXPECT_EQ(none->GetSQL(), IDeviceControl::SquelshNoConfig);
    none->SetFreq(150.5f);
    none->SetSQL(IDeviceControl::SquelshOn);
    // The setters are only recorded: the getters keep the old frequency until Process applies the
    // pending values.
    EXPECT_EQ(none->GetFreq(), 0.0f);
    none->Process(Mux::timeval());
    EXPECT_EQ(none->GetFreq(), 150.5f);
    EXPECT_EQ(none->GetSQL(), IDeviceControl::SquelshOn);
    float max = 0;
    EXPECT_TRUE(none->GetParam(IDeviceControl::ParamFreqMax, &max, 4));
    EXPECT_EQ(max, 500.0f);
    float step = 0;
    EXPECT_TRUE(none->GetParam(IDeviceControl::ParamFreqStep, &step, 4));
    EXPECT_EQ(step, 0.0001f);
}

TEST(BaseDeviceControl, DefaultsOfEveryOperation)
{
    PlainDeviceControl base;
    uint8_t octets[7] = {};
    std::vector<unsigned char> buffer(4);
    EXPECT_EQ(base.GetName(), "Base");
    EXPECT_TRUE(base.Open());
    // The base's Write reports every octet as taken, while Read and Show hand out nothing.
    EXPECT_EQ(base.Write(octets, 7), 7);
    EXPECT_EQ(base.Write(buffer), 4);
    EXPECT_EQ(base.Read(octets, 7), 0);
    EXPECT_EQ(base.Read(buffer), 0);
    EXPECT_EQ(base.Show(octets, 7), 0);
    EXPECT_EQ(base.ShowFd(1), 0);
    EXPECT_FALSE(base.isConnected());
    EXPECT_FALSE(base.hasProtocolErorr());
    EXPECT_FALSE(base.hasHardwareErorr());
    base.SetTypeEmission(12);
    EXPECT_EQ(base.GetTypeEmission(), IDeviceControl::TypeEmissionNone);
    base.Process(Mux::timeval());
    // Like the none control, the base applies a set emission type only during Process.
    EXPECT_EQ(base.GetTypeEmission(), 12);
    EXPECT_TRUE(base.Close());
}

// Who accepts which parameter: the same on every class.
TEST(BaseDeviceControl, ParametersBySizeAndIdentifier)
{
    std::vector<Control> controls;
    controls.emplace_back(new PlainDeviceControl);
    controls.push_back(create(0));
    controls.push_back(create(1));
    // Each class must give the same answers, so a subclass that changes parameter handling breaks
    // this loop.
    for (Control& c : controls) {
        SCOPED_TRACE(c->GetName());
        uint32_t value = 3;
        uint64_t wide = 3;
        float f = 120.0f;
        // A value of 8 octets or a null pointer is refused even for a parameter that accepts 4
        // octets.
        EXPECT_FALSE(c->SetParam(IDeviceControl::ParamAddress, &wide, 8));
        EXPECT_FALSE(c->SetParam(IDeviceControl::ParamAddress, nullptr, 4));
        EXPECT_FALSE(c->GetParam(IDeviceControl::ParamFreqMin, nullptr, 4));
        EXPECT_TRUE(c->SetParam(IDeviceControl::ParamAddress, &value, 4));
        EXPECT_TRUE(c->SetParam(IDeviceControl::ParamTimeoutResponse, &value, 4));
        EXPECT_TRUE(c->SetParam(IDeviceControl::ParamTimeoutRequest, &value, 4));
        // The address and time-outs can be written but not read back, while the lowest frequency
        // can be read but not written.
        EXPECT_FALSE(c->GetParam(IDeviceControl::ParamAddress, &value, 4));
        EXPECT_FALSE(c->GetParam(IDeviceControl::ParamTimeoutResponse, &value, 4));
        EXPECT_FALSE(c->SetParam(IDeviceControl::ParamFreqMin, &f, 4));
        EXPECT_TRUE(c->GetParam(IDeviceControl::ParamFreqMin, &f, 4));
        for (int id : {0, 7, 8, 12}) {
            // These identifiers are refused in both directions by every class.
            EXPECT_FALSE(c->SetParam(IDeviceControl::DeviceControlParamIDType(id), &value, 4)) << id;
            EXPECT_FALSE(c->GetParam(IDeviceControl::DeviceControlParamIDType(id), &value, 4)) << id;
        }
    }
}

TEST(BaseDeviceControl, FrequencySquelchAndEmissionGoThroughTheVirtualOperations)
{
    NoneDeviceControl none;
    none.Open();
    EXPECT_TRUE(set(none, IDeviceControl::ParamFreq, 151.25f));
    EXPECT_TRUE(set<int32_t>(none, IDeviceControl::ParamSQL, 0));
    EXPECT_TRUE(set<int32_t>(none, IDeviceControl::ParamTypeEmission, 4));
    // Values given through SetParam wait for Process just as those given through the setters do.
    none.Process(Mux::timeval());
    float f = 0;
    int32_t sql = 9;
    int32_t emission = 0;
    EXPECT_TRUE(none.GetParam(IDeviceControl::ParamFreq, &f, 4));
    EXPECT_TRUE(none.GetParam(IDeviceControl::ParamSQL, &sql, 4));
    EXPECT_TRUE(none.GetParam(IDeviceControl::ParamTypeEmission, &emission, 4));
    EXPECT_EQ(f, 151.25f);
    EXPECT_EQ(sql, 0);
    EXPECT_EQ(emission, 4);
}

TEST(Tavik7DeviceControl, OpenedWithoutParametersTalksToStationOne)
{
    Mux::ManualClock clock;
    Tavik7DeviceControl tavik;
    ASSERT_TRUE(tavik.Open());
    // With no address set, the first request goes to station 1, and the time-outs default to 5000
    // and 30000.
    EXPECT_EQ(hex(request_of(tavik)), "01 11 C0 2C");
    EXPECT_EQ(tavik.context().to_wait_response, 5000);
    EXPECT_EQ(tavik.context().to_send_request, 30000);
    float min = 0;
    float max = 0;
    EXPECT_TRUE(tavik.GetParam(IDeviceControl::ParamFreqMin, &min, 4));
    EXPECT_TRUE(tavik.GetParam(IDeviceControl::ParamFreqMax, &max, 4));
    EXPECT_EQ(min, 100.0f);
    EXPECT_EQ(max, 500.0f);
    EXPECT_EQ(tavik.GetSQL(), IDeviceControl::SquelshNoConfig);
    EXPECT_EQ(tavik.GetTypeEmission(), IDeviceControl::TypeEmissionNone);
    EXPECT_TRUE(tavik.Close());
}

// Open keeps what SetParam set before it.
TEST(Tavik7DeviceControl, OpenKeepsTheAddressAndTimeOutsSetBefore)
{
    Mux::ManualClock clock;
    Tavik7DeviceControl tavik;
    EXPECT_TRUE(set<uint32_t>(tavik, IDeviceControl::ParamAddress, 3));
    EXPECT_TRUE(set<uint32_t>(tavik, IDeviceControl::ParamTimeoutResponse, 700));
    EXPECT_TRUE(set<uint32_t>(tavik, IDeviceControl::ParamTimeoutRequest, 2000));
    ASSERT_TRUE(tavik.Open());
    Bytes request = request_of(tavik);
    ASSERT_EQ(request.size(), 4u);
    EXPECT_EQ(request[0], 3);
    EXPECT_EQ(request[1], CTL_GET_ID);
    EXPECT_EQ(tavik.context().to_wait_response, 700);
    EXPECT_EQ(tavik.context().to_send_request, 2000);
    // The request times out after 700 ms of the test clock.
    clock.advance(699);
    tavik.Process(clock.now());
    EXPECT_EQ(tavik.context().substate, TAVIK7_SUBSTATE_WAIT_RESPONSE);
    clock.advance(1);
    tavik.Process(clock.now());
    EXPECT_EQ(tavik.context().substate, TAVIK7_SUBSTATE_TO_REQUEST);
    tavik.Close();
}

TEST(Tavik7DeviceControl, ReadIntoAVectorHoldsExactlyTheRequest)
{
    Mux::ManualClock clock;
    Tavik7DeviceControl tavik;
    tavik.Open();
    tavik.Process(clock.now());
    std::vector<unsigned char> buffer;
    // Read into a vector uses its capacity, not its size: with no capacity nothing is copied, and
    // the request stays pending in SEND_REQUEST for a later Read.
    EXPECT_EQ(tavik.Read(buffer), 0) << "no room, nothing handed out";
    EXPECT_EQ(tavik.context().substate, TAVIK7_SUBSTATE_SEND_REQUEST);
    buffer.reserve(64);
    // With room for 64, the vector is resized to exactly the 4 octets of the request.
    EXPECT_EQ(tavik.Read(buffer), 4);
    EXPECT_EQ(hex(buffer), "01 11 C0 2C");
    // Nothing to send: the vector stays as it was.
    EXPECT_EQ(tavik.Read(buffer), 0);
    EXPECT_EQ(hex(buffer), "01 11 C0 2C");

    // The identity answer, then the register poll of 8 octets.
    Channel station(1, PROTO_MODE_TVK_RADIO_STATION);
    // Write returns 0 for an accepted answer; the following Process builds the next request, which
    // is 8 octets long.
    EXPECT_EQ(tavik.Write(station.encode(id_answer(1, 7, 0xFF, true, 1, 1))), 0);
    tavik.Process(clock.now());
    std::vector<unsigned char> fresh;
    fresh.reserve(64);
    EXPECT_EQ(tavik.Read(fresh), 8);
    EXPECT_EQ(fresh.size(), 8u);
    EXPECT_EQ(hex(fresh), "01 03 00 00 00 1C 44 03");
    tavik.Close();
}

TEST(Tavik7DeviceControl, ReportsTheStationThroughTheInterface)
{
    Mux::ManualClock clock;
    Tavik7DeviceControl tavik;
    tavik.Open();
    Channel station(1, PROTO_MODE_TVK_RADIO_STATION);
    std::vector<uint16_t> words(28);
    words[3] = 0x8000;
    words[5] = 0x5770;
    words[25] = 1;
    // Each request_of drains the pending request before the matching answer is written, so each
    // answer meets a request in flight.
    request_of(tavik);
    tavik.Write(station.encode(id_answer(1, 7, 0xFF, true, 1, 1)));
    request_of(tavik);
    tavik.Write(station.encode(regs_answer(1, words)));
    tavik.Process(clock.now());
    EXPECT_TRUE(tavik.isConnected());
    EXPECT_FLOAT_EQ(tavik.GetFreq(), 150.0f);
    EXPECT_EQ(tavik.GetSQL(), IDeviceControl::SquelshOn);
    // The register answer above sets three words; from them the adapter reports itself connected,
    // a frequency of 150, squelch on and a hardware error, yet no protocol error.
    EXPECT_TRUE(tavik.hasHardwareErorr());
    EXPECT_FALSE(tavik.hasProtocolErorr());

    tavik.SetSQL(IDeviceControl::SquelshOff);
    // SetSQL builds a write request at once, readable without waiting for the poll.
    EXPECT_EQ(hex(request_of(tavik)), "01 10 00 03 00 01 02 00 00 A6 63");
    tavik.Write(station.encode(error_answer(1, RST_ERR_SET_REGS, 6)));
    // An error answer from the station raises the protocol error flag.
    EXPECT_TRUE(tavik.hasProtocolErorr());

    std::vector<unsigned char> text(40);
    int length = tavik.Show(text);
    // Show returns the full length of the status text, which exceeds the 40 octets of room.
    EXPECT_GT(length, 40);
    // Only 40 octets are filled: 39 characters of text and a terminating zero, which is what lets
    // the buffer be read as a C string.
    EXPECT_EQ(std::string(reinterpret_cast<char*>(text.data())), "\nShow Tavik 7 status:\n         Control ");
    tavik.Close();
}

// Destroyed without Close, the adapter still frees the driver's channel
// (the sanitizer build checks for leaks).
TEST(Tavik7DeviceControl, DestroyingAnOpenControlFreesItsChannel)
{
    Control tavik = create(1);
    tavik->Open();
    // Opening twice before the destroy extends the leak check to whatever the first Open acquired.
    tavik->Open();
    tavik.reset();
}
