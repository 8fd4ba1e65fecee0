#pragma once

// The firmware's numbered codes and the states it reports, by name.

// What a line is answered: "ok" or "error:N".
enum class TStatus : int {
  Ok = 0,
  ExpectedCommandLetter = 1,
  BadNumberFormat = 2,
  InvalidStatement = 3,
  NegativeValue = 4,
  SettingDisabled = 5,  // homing not enabled
  SettingStepPulseMin = 6,
  SettingReadFail = 7,
  IdleError = 8,        // a "$" command that needs Idle
  SystemGcLock = 9,     // G-code in Alarm or while jogging
  SoftLimitError = 10,  // soft limits without homing
  Overflow = 11,        // line too long
  MaxStepRateExceeded = 12,
  CheckDoor = 13,
  LineLengthExceeded = 14,  // startup line too long
  TravelExceeded = 15,      // jog beyond the soft limits
  InvalidJogCommand = 16,
  SettingDisabledLaser = 17,
  UnsupportedCommand = 20,
  ModalGroupViolation = 21,
  UndefinedFeedRate = 22,
  CommandValueNotInteger = 23,
  AxisCommandConflict = 24,
  WordRepeated = 25,
  NoAxisWords = 26,
  InvalidLineNumber = 27,
  ValueWordMissing = 28,
  UnsupportedCoordSys = 29,
  G53InvalidMotionMode = 30,
  AxisWordsExist = 31,
  NoAxisWordsInPlane = 32,
  InvalidTarget = 33,
  ArcRadiusError = 34,
  NoOffsetsInPlane = 35,
  UnusedWords = 36,
  G43DynamicAxisError = 37,
  MaxValueExceeded = 38,
};

// "ALARM:N".
enum class TAlarm : int {
  None = 0,
  HardLimit = 1,
  SoftLimit = 2,
  AbortCycle = 3,  // reset while moving
  ProbeFailInitial = 4,
  ProbeFailContact = 5,
  HomingFailReset = 6,
  HomingFailDoor = 7,
  HomingFailPulloff = 8,
  HomingFailApproach = 9,
  HomingFailDualApproach = 10,
};

// The machine's state; the status report adds the hold and door sub-states.
enum class TMachineState { Idle, Alarm, Check, Homing, Run, Hold, Jog, Door, Sleep };

// The real-time bytes: they never enter the receive buffer.
enum TRealtimeByte : unsigned char {
  rtReset = 0x18,
  rtStatus = '?',
  rtCycleStart = '~',
  rtFeedHold = '!',
  rtExtended = 0x80,  // this and above: real-time, unknown ones thrown away
  rtSafetyDoor = 0x84,
  rtJogCancel = 0x85,
  rtFeedReset = 0x90,
  rtFeedPlus10 = 0x91,
  rtFeedMinus10 = 0x92,
  rtFeedPlus1 = 0x93,
  rtFeedMinus1 = 0x94,
  rtRapid100 = 0x95,
  rtRapid50 = 0x96,
  rtRapid25 = 0x97,
  rtSpindleReset = 0x99,
  rtSpindlePlus10 = 0x9A,
  rtSpindleMinus10 = 0x9B,
  rtSpindlePlus1 = 0x9C,
  rtSpindleMinus1 = 0x9D,
  rtSpindleStop = 0x9E,
  rtFloodToggle = 0xA0,
  rtMistToggle = 0xA1,
};
