#ifndef KELVORD_BOARD_DEVICE_PATHS_H
#define KELVORD_BOARD_DEVICE_PATHS_H

// The fixed paths of the board's DSP, RTP, voice, mixer, modem and
// maintenance devices: the one place they are written. Each is a system path;
// the seam (board/device.h) opens it under the path root. The other devices
// ("/dev/hal", "/dev/mcc/ctl", "/dev/e1-cas", ...) are named by the services
// that open them.

const char* GetVoiceDevName();
const char* GetMixerDevName();
const char* GetDTMFDevName();
const char* GetDSPDevName();
const char* GetRtpDevName();
const char* GetRtpExtDevName();
const char* GetModemDevName();
const char* GetMaintenance();
const char* GetSpiTdmDevName();

#endif
