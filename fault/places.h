// Every place the program can fail at, by name. The number is the one the
// report prints ("Error 5 at pgm-ctr: 207") and users quote it, so a place
// keeps its number; a new place takes a new one.
#pragma once

// One list: the names below and the words of each place come from it.
#define VANTRY_PLACES(PLACE)            \
  /* The title box. */                  \
  PLACE(kTitleGap, 201)                 \
  PLACE(kTitleRule, 202)                \
  PLACE(kTitleFrameColour, 203)         \
  PLACE(kTitleVersionGap, 204)          \
  PLACE(kTitleTextColour, 205)          \
  /* The prompt line. */                \
  PLACE(kPromptMask, 206)               \
  PLACE(kPromptClear, 207)              \
  PLACE(kPromptFrameStart, 208)         \
  PLACE(kPromptFrameColour, 209)        \
  PLACE(kPromptTextStart, 210)          \
  PLACE(kPromptTextColour, 211)         \
  PLACE(kBackspaceFrameStep, 212)       \
  PLACE(kBackspaceFrameColour, 213)     \
  PLACE(kBackspaceTextStep, 214)        \
  PLACE(kBackspaceTextColour, 215)      \
  /* The settings file, field by field. */ \
  PLACE(kSettingsOpen, 301)             \
  PLACE(kSettingsField1, 302)           \
  PLACE(kSettingsArchiveCommand, 303)   \
  PLACE(kSettingsField3, 304)           \
  PLACE(kSettingsField4, 305)           \
  PLACE(kSettingsField5, 306)           \
  PLACE(kSettingsTrust, 307)            \
  /* An update. */                      \
  PLACE(kListingCommand, 401)           \
  PLACE(kDeletionCommand, 402)          \
  PLACE(kListingFile, 403)              \
  PLACE(kListingRun, 404)               \
  PLACE(kListingOpen, 405)              \
  PLACE(kListingRead, 406)              \
  PLACE(kDeletionRun, 407)              \
  PLACE(kConfirmedDeletionRun, 408)     \
  PLACE(kBatchDeletionRun, 409)         \
  PLACE(kWitnessListingRead, 410)       \
  /* The safety net. */                 \
  PLACE(kArchiveLock, 420)

// Plain ints to every routine that takes a place, as the report shows them.
enum Place : int {
#define VANTRY_PLACE_NUMBER(name, number) name = number,
  VANTRY_PLACES(VANTRY_PLACE_NUMBER)
#undef VANTRY_PLACE_NUMBER
};

inline constexpr Place kEveryPlace[] = {
#define VANTRY_PLACE_NAME(name, number) name,
    VANTRY_PLACES(VANTRY_PLACE_NAME)
#undef VANTRY_PLACE_NAME
};
