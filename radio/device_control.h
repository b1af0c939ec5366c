#ifndef KELVORD_RADIO_DEVICE_CONTROL_H
#define KELVORD_RADIO_DEVICE_CONTROL_H

#include "framework/clock.h"
#include "radio/tavik7_driver.h"

#include <string>
#include <vector>

// The control of a radio station's device, whatever the station: open and
// close it, exchange the octets of its control protocol, run its polling on
// the owner's clock, set and read frequency, squelch and type of emission,
// pass numbered parameters and print a status text.
//
// No implementation opens a line: the octets to send to the station come out
// of Read and those received from it go into Write, and carrying them is the
// owner's job. An owner of a Tavik7 station:
//   1. sets the address and time-outs with SetParam if wanted, then Open;
//   2. repeatedly: Process with the loop time (Mux::loopTime), Read and send
//      what it returns, Write whatever the station answered;
//   3. reads isConnected, GetFreq, GetSQL, the error flags or Show, and
//      changes the station with SetFreq and SetSQL;
//   4. Close, then destroys the object.
class IDeviceControl {
public:
    enum RadioTypeType { RadioTypeNone = 0, RadioTypeTavik7 = 1 };
    enum SquelshType { SquelshNoConfig = -1, SquelshOff = 0, SquelshOn = 1 };
    // An integer code passed through unchanged; only -1 has a meaning.
    using TypeEmissionType = int;
    static constexpr TypeEmissionType TypeEmissionNone = -1;
    enum DeviceControlParamIDType {
        ParamNone = 0,
        ParamFreq = 1,
        ParamTypeEmission = 2,
        ParamSQL = 3,
        ParamFreqMin = 4,
        ParamFreqMax = 5,
        ParamFreqStep = 6,
        // 7 and 8 have no role and are refused.
        ParamAddress = 9,
        ParamTimeoutResponse = 10,
        ParamTimeoutRequest = 11,
    };

    virtual ~IDeviceControl() = default;

    virtual bool Open() = 0;
    virtual bool Close() = 0;
    virtual int Read(void* buffer, int size) = 0;
    virtual int Read(std::vector<unsigned char>& buffer) = 0;
    virtual int Write(void* octets, int count) = 0;
    virtual int Write(const std::vector<unsigned char>& octets) = 0;
    virtual void Process(const Mux::timeval& now) = 0;
    virtual int ShowFd(int fd) = 0;
    virtual int Show(void* buffer, int size) = 0;
    virtual int Show(std::vector<unsigned char>& buffer) = 0;
    virtual bool isConnected() = 0;
    virtual bool hasProtocolErorr() = 0;
    virtual bool hasHardwareErorr() = 0;
    virtual void SetFreq(float mhz) = 0;
    virtual float GetFreq() = 0;
    virtual void SetSQL(SquelshType squelsh) = 0;
    virtual SquelshType GetSQL() = 0;
    virtual void SetTypeEmission(TypeEmissionType type) = 0;
    virtual TypeEmissionType GetTypeEmission() = 0;
    virtual bool SetParam(DeviceControlParamIDType id, void* data, int size) = 0;
    virtual bool GetParam(DeviceControlParamIDType id, void* data, int size) = 0;
    virtual std::string GetName() const = 0;
    virtual RadioTypeType GetType() const = 0;
};

// Every operation's default, and the parameters. A value asked for with
// SetFreq, SetSQL or SetTypeEmission is in force after the next Process.
class BaseDeviceControl : public IDeviceControl {
public:
    BaseDeviceControl() = default;

    bool Open() override { return true; }
    bool Close() override { return true; }
    int Read(void*, int) override { return 0; }
    int Read(std::vector<unsigned char>&) override { return 0; }
    int Write(void*, int count) override { return count; }
    int Write(const std::vector<unsigned char>& octets) override { return int(octets.size()); }
    void Process(const Mux::timeval& now) override;
    int ShowFd(int) override { return 0; }
    int Show(void*, int) override { return 0; }
    int Show(std::vector<unsigned char>&) override { return 0; }
    bool isConnected() override { return false; }
    bool hasProtocolErorr() override { return false; }
    bool hasHardwareErorr() override { return false; }
    void SetFreq(float mhz) override { freqSet = mhz; }
    float GetFreq() override { return freq; }
    void SetSQL(SquelshType squelsh) override { sqlSet = squelsh; }
    SquelshType GetSQL() override { return sql; }
    void SetTypeEmission(TypeEmissionType type) override { typeEmissionSet = type; }
    TypeEmissionType GetTypeEmission() override { return typeEmission; }
    // A null `data` or a size other than 4 is refused; see the table in the source.
    bool SetParam(DeviceControlParamIDType id, void* data, int size) override;
    bool GetParam(DeviceControlParamIDType id, void* data, int size) override;
    std::string GetName() const override { return name; }
    RadioTypeType GetType() const override { return type; }

protected:
    BaseDeviceControl(const char* name, RadioTypeType type) : name(name), type(type) {}
    // The set and in-force values as after an Open: nothing asked for yet.
    void resetValues();

    float freqMin = 0.0f;
    float freqMax = 0.0f;
    float freqStep = 0.0f;
    uint32_t address = 0;
    uint32_t timeoutResponse = 0;
    uint32_t timeoutRequest = 0;
    float freqSet = 0.0f;
    SquelshType sqlSet = SquelshNoConfig;
    TypeEmissionType typeEmissionSet = TypeEmissionNone;
    float freq = 0.0f;
    SquelshType sql = SquelshNoConfig;
    TypeEmissionType typeEmission = TypeEmissionNone;
    std::string name = "Base";
    RadioTypeType type = RadioTypeNone;
};

// A device that does nothing and is always connected.
class NoneDeviceControl : public BaseDeviceControl {
public:
    NoneDeviceControl() : BaseDeviceControl("None", RadioTypeNone) {}

    bool Open() override;
    bool isConnected() override { return true; }
};

// A Tavik7 radio station through its driver. Large (the driver context holds
// the frame channel and an 8 KB text): allocate it on the heap.
class Tavik7DeviceControl : public BaseDeviceControl {
public:
    Tavik7DeviceControl();
    // Closes the driver, should the owner not have done it.
    ~Tavik7DeviceControl() override;

    Tavik7DeviceControl(const Tavik7DeviceControl&) = delete;
    Tavik7DeviceControl& operator=(const Tavik7DeviceControl&) = delete;

    // Address and time-outs keep what SetParam set before; those never set
    // take 1, 5000 ms and 30000 ms.
    bool Open() override;
    bool Close() override;
    int Read(void* buffer, int size) override;
    int Read(std::vector<unsigned char>& buffer) override;
    int Write(void* octets, int count) override;
    int Write(const std::vector<unsigned char>& octets) override;
    void Process(const Mux::timeval& now) override;
    int ShowFd(int fd) override;
    int Show(void* buffer, int size) override;
    int Show(std::vector<unsigned char>& buffer) override;
    bool isConnected() override;
    bool hasProtocolErorr() override;
    bool hasHardwareErorr() override;
    void SetFreq(float mhz) override;
    float GetFreq() override;
    void SetSQL(SquelshType squelsh) override;
    SquelshType GetSQL() override;
    void SetTypeEmission(TypeEmissionType type) override;
    TypeEmissionType GetTypeEmission() override;
    bool SetParam(DeviceControlParamIDType id, void* data, int size) override;
    bool GetParam(DeviceControlParamIDType id, void* data, int size) override;

    // The driver's context, for status reports and tests.
    const s_tavik7_radio_control& context() const { return context_; }

private:
    void paramsToDriver();

    s_tavik7_radio_control context_;
};

class DeviceControlFactory {
public:
    // A new device control of the type, owned by the caller; null for a type
    // without one.
    static IDeviceControl* createDeviceControl(IDeviceControl::RadioTypeType type);
};

#endif
