/* The media control interface as a plain C interface: the command numbers, flags, parameter
 * records and error codes of the platform's multimedia system, and the two entry points
 * mciSendCommandA and mciGetErrorStringA, exported unmangled from libkwmci.so.
 *
 * The records are byte-packed as the platform lays them out for 64-bit programs: no padding
 * between fields, the callback field first and pointer wide, pointers native. A program written
 * against the platform's published numbers and records works unchanged; this header needs no
 * C++ and includes nothing of ours.
 */
#ifndef KW_MCI_MMSYSTEM_H
#define KW_MCI_MMSYSTEM_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Default visibility keeps the entry points in the library's dynamic symbol table even when it is
   built with hidden visibility; extern "C" around them takes care of the unmangled names. */
#define KW_MCI_API __attribute__((visibility("default")))

/* ---- Basic types --------------------------------------------------------------------------- */
/* From C++ the window layer's own types and message numbers are used, so that a window handle,
 * a rectangle or MM_MCINOTIFY mean the same on both sides; from C the header stands alone. */
#ifdef __cplusplus
}
#include "win/Messages.h"
using win::DWORD;
using win::HDC;
using win::HWND;
using win::LPARAM;
using win::MCI_NOTIFY_ABORTED;
using win::MCI_NOTIFY_FAILURE;
using win::MCI_NOTIFY_SUCCESSFUL;
using win::MCI_NOTIFY_SUPERSEDED;
using win::MM_MCINOTIFY;
using win::RECT;
using win::UINT;
using win::WPARAM;
/* The window layer's names imported above do not include these three, so they are defined here.
   Their widths must match the C branch below, or a record filled by a C program would be read at
   other offsets in C++. */
typedef uint16_t WORD;
typedef uintptr_t DWORD_PTR;
typedef int32_t BOOL;
extern "C" {
#else
/* Fixed-width types rather than unsigned long, which is 8 bytes on 64-bit Linux and would shift
   the fields after it in the packed records. */
typedef uint32_t DWORD;
typedef uint32_t UINT;
typedef uint16_t WORD;
typedef uintptr_t DWORD_PTR;
typedef uintptr_t WPARAM;
typedef intptr_t LPARAM;
typedef int32_t BOOL;
/* Handles are pointers to types left incomplete, so C code can store, compare and pass them but
   not look inside, and the compiler keeps window and drawing handles apart. */
typedef struct HWND__* HWND;
typedef struct DC* HDC;
typedef struct tagRECT {
  int32_t left, top, right, bottom;
} RECT;
/* Macros in the C branch only: in C++ a macro of this name would also replace the name imported
   from the window layer. The values have to agree with those in win/Messages.h. */
#define MM_MCINOTIFY 0x3B9
#define MCI_NOTIFY_SUCCESSFUL 0x0001
#define MCI_NOTIFY_SUPERSEDED 0x0002
#define MCI_NOTIFY_ABORTED 0x0004
#define MCI_NOTIFY_FAILURE 0x0008
#endif

typedef UINT MCIDEVICEID;
typedef DWORD MCIERROR;

/* ---- Commands -------------------------------------------------------------------------------- */
#define MCI_OPEN 0x0803
/* The numbers have gaps (nothing at 0x0812, nor from 0x0815 to 0x082F), so a table indexed by
   command needs empty entries and a range check alone does not prove a command exists. */
#define MCI_CLOSE 0x0804
#define MCI_ESCAPE 0x0805
#define MCI_PLAY 0x0806
#define MCI_SEEK 0x0807
#define MCI_STOP 0x0808
#define MCI_PAUSE 0x0809
#define MCI_INFO 0x080A
#define MCI_GETDEVCAPS 0x080B
#define MCI_SPIN 0x080C
#define MCI_SET 0x080D
#define MCI_STEP 0x080E
#define MCI_RECORD 0x080F
#define MCI_SYSINFO 0x0810
#define MCI_BREAK 0x0811
#define MCI_SAVE 0x0813
#define MCI_STATUS 0x0814
#define MCI_CUE 0x0830
#define MCI_REALIZE 0x0840
#define MCI_WINDOW 0x0841
#define MCI_PUT 0x0842
#define MCI_WHERE 0x0843
#define MCI_FREEZE 0x0844
#define MCI_UNFREEZE 0x0845
#define MCI_LOAD 0x0850
#define MCI_CUT 0x0851
#define MCI_COPY 0x0852
#define MCI_PASTE 0x0853
#define MCI_UPDATE 0x0854
#define MCI_RESUME 0x0855
#define MCI_DELETE 0x0856

/* The cast turns -1 into the 32-bit value 0xFFFFFFFF, the width of a device id; without it a
   comparison with a 64-bit value would use sign extension and miss. */
#define MCI_ALL_DEVICE_ID ((MCIDEVICEID)-1)

/* ---- Flags common to every command ----------------------------------------------------------- */
#define MCI_NOTIFY 0x00000001L
/* The common flags stay below 0x100 so that they can be combined with the command-specific ones,
   which start there. Those are reused from command to command: 0x100 is MCI_SEEK_TO_START,
   MCI_STATUS_ITEM or MCI_SET_DOOR_OPEN, so a flag is only meaningful together with its command. */
#define MCI_WAIT 0x00000002L
/* MCI_FROM and MCI_TO tell whether dwFrom and dwTo were filled in. Zero is a valid position, so
   the field's value cannot show that by itself. */
#define MCI_FROM 0x00000004L
#define MCI_TO 0x00000008L
#define MCI_TRACK 0x00000010L

/* MCI_OPEN */
#define MCI_OPEN_SHAREABLE 0x00000100L
#define MCI_OPEN_ELEMENT 0x00000200L
#define MCI_OPEN_ALIAS 0x00000400L
#define MCI_OPEN_ELEMENT_ID 0x00000800L
/* With this bit the device type field carries a number of the MCI_DEVTYPE_ kind in place of a
   string pointer, so test it before reading the field as text. */
#define MCI_OPEN_TYPE_ID 0x00001000L
#define MCI_OPEN_TYPE 0x00002000L

/* MCI_SEEK */
#define MCI_SEEK_TO_START 0x00000100L
#define MCI_SEEK_TO_END 0x00000200L

/* MCI_STATUS */
#define MCI_STATUS_ITEM 0x00000100L
#define MCI_STATUS_START 0x00000200L
/* From here on these are item numbers for dwItem, not flag bits. They count up, so 3 is the number
   of tracks and not length plus position, and they must stay out of the flags argument, where 1
   and 2 mean MCI_NOTIFY and MCI_WAIT. */
#define MCI_STATUS_LENGTH 0x00000001L
#define MCI_STATUS_POSITION 0x00000002L
#define MCI_STATUS_NUMBER_OF_TRACKS 0x00000003L
#define MCI_STATUS_MODE 0x00000004L
#define MCI_STATUS_MEDIA_PRESENT 0x00000005L
#define MCI_STATUS_TIME_FORMAT 0x00000006L
#define MCI_STATUS_READY 0x00000007L
#define MCI_STATUS_CURRENT_TRACK 0x00000008L

/* MCI_INFO */
#define MCI_INFO_PRODUCT 0x00000100L
#define MCI_INFO_FILE 0x00000200L
#define MCI_INFO_MEDIA_UPC 0x00000400L
#define MCI_INFO_MEDIA_IDENTITY 0x00000800L
#define MCI_INFO_NAME 0x00001000L
#define MCI_INFO_COPYRIGHT 0x00002000L

/* MCI_GETDEVCAPS */
#define MCI_GETDEVCAPS_ITEM 0x00000100L
/* Item numbers for dwItem again, to be compared as whole values; they overlap the status items, so
   the command decides which list applies. */
#define MCI_GETDEVCAPS_CAN_RECORD 0x00000001L
#define MCI_GETDEVCAPS_HAS_AUDIO 0x00000002L
#define MCI_GETDEVCAPS_HAS_VIDEO 0x00000003L
#define MCI_GETDEVCAPS_DEVICE_TYPE 0x00000004L
#define MCI_GETDEVCAPS_USES_FILES 0x00000005L
#define MCI_GETDEVCAPS_COMPOUND_DEVICE 0x00000006L
#define MCI_GETDEVCAPS_CAN_EJECT 0x00000007L
#define MCI_GETDEVCAPS_CAN_PLAY 0x00000008L
#define MCI_GETDEVCAPS_CAN_SAVE 0x00000009L

/* MCI_SYSINFO */
#define MCI_SYSINFO_QUANTITY 0x00000100L
#define MCI_SYSINFO_OPEN 0x00000200L
#define MCI_SYSINFO_NAME 0x00000400L
#define MCI_SYSINFO_INSTALLNAME 0x00000800L

/* MCI_SET */
#define MCI_SET_DOOR_OPEN 0x00000100L
#define MCI_SET_DOOR_CLOSED 0x00000200L
#define MCI_SET_TIME_FORMAT 0x00000400L
#define MCI_SET_AUDIO 0x00000800L
#define MCI_SET_VIDEO 0x00001000L
#define MCI_SET_ON 0x00002000L
#define MCI_SET_OFF 0x00004000L
/* A channel choice for dwAudio, not a flag. Being zero it cannot be found with a bit test; compare
   the field for equality. */
#define MCI_SET_AUDIO_ALL 0x00000000L
#define MCI_SET_AUDIO_LEFT 0x00000001L
#define MCI_SET_AUDIO_RIGHT 0x00000002L

/* MCI_BREAK */
#define MCI_BREAK_KEY 0x00000100L
#define MCI_BREAK_HWND 0x00000200L
#define MCI_BREAK_OFF 0x00000400L

/* MCI_RECORD, MCI_SAVE, MCI_LOAD */
#define MCI_RECORD_INSERT 0x00000100L
#define MCI_RECORD_OVERWRITE 0x00000200L
#define MCI_SAVE_FILE 0x00000100L
#define MCI_LOAD_FILE 0x00000100L

/* Time formats */
#define MCI_FORMAT_MILLISECONDS 0
#define MCI_FORMAT_HMS 1
#define MCI_FORMAT_MSF 2
#define MCI_FORMAT_FRAMES 3
#define MCI_FORMAT_SMPTE_24 4
#define MCI_FORMAT_SMPTE_25 5
#define MCI_FORMAT_SMPTE_30 6
#define MCI_FORMAT_SMPTE_30DROP 7
#define MCI_FORMAT_BYTES 8
#define MCI_FORMAT_SAMPLES 9
#define MCI_FORMAT_TMSF 10

/* Packed positions: MSF is minutes (low byte), seconds, frames; TMSF adds the track below. */
#define MCI_MSF_MINUTE(msf) ((uint8_t)(msf))
/* Narrowing to WORD drops the frame byte before the shift. For 3 minutes, 25 seconds, 10 frames
   the packed value is 0x000A1903; its low word is 0x1903, and shifted down by 8 that gives 0x19,
   which is 25. */
#define MCI_MSF_SECOND(msf) ((uint8_t)(((WORD)(msf)) >> 8))
/* Packed positions do not sort by time, since the largest unit sits in the lowest byte: one minute
   is 0x000001 while two seconds is 0x000200. Unpack them before comparing or subtracting. */
#define MCI_MSF_FRAME(msf) ((uint8_t)((msf) >> 16))
#define MCI_MAKE_MSF(m, s, f) ((DWORD)(((uint8_t)(m) | ((WORD)(s) << 8)) | (((DWORD)(uint8_t)(f)) << 16)))
#define MCI_TMSF_TRACK(tmsf) ((uint8_t)(tmsf))
#define MCI_TMSF_MINUTE(tmsf) ((uint8_t)(((WORD)(tmsf)) >> 8))
#define MCI_TMSF_SECOND(tmsf) ((uint8_t)((tmsf) >> 16))
#define MCI_TMSF_FRAME(tmsf) ((uint8_t)((tmsf) >> 24))
/* The parts are expected to fit a byte. Track 2, 3 minutes, 25 seconds, 10 frames gives low word
   0x0302 and high word 0x0A19, together 0x0A190302. The DWORD cast on the seconds makes the upper
   half unsigned before it is shifted, so a frame value with its top bit set does not run into a
   sign bit. */
#define MCI_MAKE_TMSF(t, m, s, f) \
  ((DWORD)(((uint8_t)(t) | ((WORD)(m) << 8)) | (((DWORD)(uint8_t)(s) | ((WORD)(f) << 8)) << 16)))
#define MCI_HMS_HOUR(hms) ((uint8_t)(hms))
#define MCI_HMS_MINUTE(hms) ((uint8_t)(((WORD)(hms)) >> 8))
#define MCI_HMS_SECOND(hms) ((uint8_t)((hms) >> 16))
/* The same packing as MSF with hours lowest: 1 hour, 2 minutes, 3 seconds is 0x00030201. Nothing
   in the value tells the two apart; only the time format in force does. */
#define MCI_MAKE_HMS(h, m, s) ((DWORD)(((uint8_t)(h) | ((WORD)(m) << 8)) | (((DWORD)(uint8_t)(s)) << 16)))

/* Modes (MCI_STATUS_MODE) */
#define MCI_STRING_OFFSET 512
/* The modes begin at 524, right after the device types below, which end at 523. The two lists
   share one number range without overlapping, so a new entry in either must not take a number of
   the other. */
#define MCI_MODE_NOT_READY (MCI_STRING_OFFSET + 12)
#define MCI_MODE_STOP (MCI_STRING_OFFSET + 13)
#define MCI_MODE_PLAY (MCI_STRING_OFFSET + 14)
#define MCI_MODE_RECORD (MCI_STRING_OFFSET + 15)
#define MCI_MODE_SEEK (MCI_STRING_OFFSET + 16)
#define MCI_MODE_PAUSE (MCI_STRING_OFFSET + 17)
#define MCI_MODE_OPEN (MCI_STRING_OFFSET + 18)

/* Device types (MCI_GETDEVCAPS_DEVICE_TYPE, MCI_OPEN_TYPE_ID) */
#define MCI_DEVTYPE_VCR 513
#define MCI_DEVTYPE_VIDEODISC 514
#define MCI_DEVTYPE_OVERLAY 515
#define MCI_DEVTYPE_CD_AUDIO 516
#define MCI_DEVTYPE_DAT 517
#define MCI_DEVTYPE_SCANNER 518
#define MCI_DEVTYPE_ANIMATION 519
#define MCI_DEVTYPE_DIGITAL_VIDEO 520
#define MCI_DEVTYPE_OTHER 521
#define MCI_DEVTYPE_WAVEFORM_AUDIO 522
#define MCI_DEVTYPE_SEQUENCER 523

/* Audio CD */
#define MCI_CD_OFFSET 1088
/* An item for dwItem that asks about one track, named in dwTrack with the MCI_TRACK flag. Items
   from 0x4001 up are reused by device type: the same number is the format tag of a waveform
   device, so the device must be known before the item is interpreted. */
#define MCI_CDA_STATUS_TYPE_TRACK 0x00004001L
#define MCI_CDA_TRACK_AUDIO (MCI_CD_OFFSET + 0)
#define MCI_CDA_TRACK_OTHER (MCI_CD_OFFSET + 1)

/* Waveform audio */
#define MCI_WAVE_PCM 0
/* Device-specific flags start at bit 16, above the command flags. This bit and
   MCI_WAVE_SET_FORMATTAG are equal and differ only by the command they accompany. */
#define MCI_WAVE_OPEN_BUFFER 0x00010000L
#define MCI_WAVE_SET_FORMATTAG 0x00010000L
#define MCI_WAVE_SET_CHANNELS 0x00020000L
#define MCI_WAVE_SET_SAMPLESPERSEC 0x00040000L
#define MCI_WAVE_SET_AVGBYTESPERSEC 0x00080000L
#define MCI_WAVE_SET_BLOCKALIGN 0x00100000L
#define MCI_WAVE_SET_BITSPERSAMPLE 0x00200000L
#define MCI_WAVE_INPUT 0x00400000L
#define MCI_WAVE_OUTPUT 0x00800000L
#define MCI_WAVE_STATUS_FORMATTAG 0x00004001L
#define MCI_WAVE_STATUS_CHANNELS 0x00004002L
#define MCI_WAVE_STATUS_SAMPLESPERSEC 0x00004003L
#define MCI_WAVE_STATUS_AVGBYTESPERSEC 0x00004004L
#define MCI_WAVE_STATUS_BLOCKALIGN 0x00004005L
#define MCI_WAVE_STATUS_BITSPERSAMPLE 0x00004006L
#define MCI_WAVE_STATUS_LEVEL 0x00004007L
#define MCI_WAVE_GETDEVCAPS_INPUTS 0x00004001L
#define MCI_WAVE_GETDEVCAPS_OUTPUTS 0x00004002L

/* Sequencer */
#define MCI_SEQ_OFFSET 1216
/* Drop-frame comes before plain 30 here, but after it among the MCI_FORMAT_SMPTE_ numbers, so a
   division cannot be turned into a time format by adding a constant. MidiSong::Parse stores 30 in
   SmpteFps for both 29 and 30, so that field alone does not distinguish these two either. */
#define MCI_SEQ_DIV_PPQN (MCI_SEQ_OFFSET + 0)
#define MCI_SEQ_DIV_SMPTE_24 (MCI_SEQ_OFFSET + 1)
#define MCI_SEQ_DIV_SMPTE_25 (MCI_SEQ_OFFSET + 2)
#define MCI_SEQ_DIV_SMPTE_30DROP (MCI_SEQ_OFFSET + 3)
#define MCI_SEQ_DIV_SMPTE_30 (MCI_SEQ_OFFSET + 4)
#define MCI_SEQ_FORMAT_SONGPTR 0x4001
/* MidiSong::TempoAt yields microseconds per quarter note, so quarter notes per minute are 60000000
   divided by it: 500000 gives 120. */
#define MCI_SEQ_STATUS_TEMPO 0x00004002L
#define MCI_SEQ_STATUS_PORT 0x00004003L
#define MCI_SEQ_STATUS_DIVTYPE 0x0000400AL
#define MCI_SEQ_SET_TEMPO 0x00010000L

/* Animation and digital video: stepping, windows, rectangles */
#define MCI_ANIM_STEP_REVERSE 0x00010000L
#define MCI_ANIM_STEP_FRAMES 0x00020000L
#define MCI_ANIM_WINDOW_HWND 0x00010000L
#define MCI_ANIM_WINDOW_STATE 0x00040000L
#define MCI_ANIM_WINDOW_TEXT 0x00080000L
/* Zero, so no bit test can detect it; it stands for the absence of a specific choice. */
#define MCI_ANIM_WINDOW_DEFAULT 0x00000000L
#define MCI_ANIM_RECT 0x00010000L
#define MCI_ANIM_PUT_SOURCE 0x00020000L
#define MCI_ANIM_PUT_DESTINATION 0x00040000L
#define MCI_ANIM_WHERE_SOURCE 0x00020000L
#define MCI_ANIM_WHERE_DESTINATION 0x00040000L
#define MCI_ANIM_STATUS_HWND 0x00004003L
#define MCI_ANIM_GETDEVCAPS_CAN_REVERSE 0x00004001L
#define MCI_ANIM_GETDEVCAPS_CAN_STRETCH 0x00004007L
#define MCI_DGV_STATUS_FRAME_RATE 0x0000400EL
/* A flag that accompanies the frame rate item, whereas the line above is the item itself and
   belongs in dwItem. */
#define MCI_DGV_STATUS_NOMINAL 0x00020000L

/* ---- Errors ---------------------------------------------------------------------------------- */
#define MMSYSERR_NOERROR 0
#define MCIERR_BASE 256
/* Codes are sparse: offsets 2, 4, 27 and 29 are unused, waveform errors start at 64, sequencer
   errors at 80 and window and file errors at 90. The highest is 350, below the 512 where modes and
   device types begin. */
#define MCIERR_INVALID_DEVICE_ID (MCIERR_BASE + 1)
#define MCIERR_UNRECOGNIZED_KEYWORD (MCIERR_BASE + 3)
#define MCIERR_UNRECOGNIZED_COMMAND (MCIERR_BASE + 5)
#define MCIERR_HARDWARE (MCIERR_BASE + 6)
#define MCIERR_INVALID_DEVICE_NAME (MCIERR_BASE + 7)
#define MCIERR_OUT_OF_MEMORY (MCIERR_BASE + 8)
#define MCIERR_DEVICE_OPEN (MCIERR_BASE + 9)
#define MCIERR_CANNOT_LOAD_DRIVER (MCIERR_BASE + 10)
#define MCIERR_MISSING_COMMAND_STRING (MCIERR_BASE + 11)
#define MCIERR_PARAM_OVERFLOW (MCIERR_BASE + 12)
#define MCIERR_MISSING_STRING_ARGUMENT (MCIERR_BASE + 13)
#define MCIERR_BAD_INTEGER (MCIERR_BASE + 14)
#define MCIERR_PARSER_INTERNAL (MCIERR_BASE + 15)
#define MCIERR_DRIVER_INTERNAL (MCIERR_BASE + 16)
#define MCIERR_MISSING_PARAMETER (MCIERR_BASE + 17)
#define MCIERR_UNSUPPORTED_FUNCTION (MCIERR_BASE + 18)
#define MCIERR_FILE_NOT_FOUND (MCIERR_BASE + 19)
#define MCIERR_DEVICE_NOT_READY (MCIERR_BASE + 20)
#define MCIERR_INTERNAL (MCIERR_BASE + 21)
#define MCIERR_DRIVER (MCIERR_BASE + 22)
#define MCIERR_CANNOT_USE_ALL (MCIERR_BASE + 23)
#define MCIERR_MULTIPLE (MCIERR_BASE + 24)
#define MCIERR_EXTENSION_NOT_FOUND (MCIERR_BASE + 25)
#define MCIERR_OUTOFRANGE (MCIERR_BASE + 26)
#define MCIERR_FLAGS_NOT_COMPATIBLE (MCIERR_BASE + 28)
/* SaveFile returns this when the temporary file cannot be created or filled, or when opening,
   reserving room in, or rewriting an existing target fails. */
#define MCIERR_FILE_NOT_SAVED (MCIERR_BASE + 30)
#define MCIERR_DEVICE_TYPE_REQUIRED (MCIERR_BASE + 31)
#define MCIERR_DEVICE_LOCKED (MCIERR_BASE + 32)
#define MCIERR_DUPLICATE_ALIAS (MCIERR_BASE + 33)
#define MCIERR_BAD_CONSTANT (MCIERR_BASE + 34)
#define MCIERR_MUST_USE_SHAREABLE (MCIERR_BASE + 35)
#define MCIERR_MISSING_DEVICE_NAME (MCIERR_BASE + 36)
#define MCIERR_BAD_TIME_FORMAT (MCIERR_BASE + 37)
#define MCIERR_NO_CLOSING_QUOTE (MCIERR_BASE + 38)
#define MCIERR_DUPLICATE_FLAGS (MCIERR_BASE + 39)
#define MCIERR_INVALID_FILE (MCIERR_BASE + 40)
#define MCIERR_NULL_PARAMETER_BLOCK (MCIERR_BASE + 41)
#define MCIERR_UNNAMED_RESOURCE (MCIERR_BASE + 42)
#define MCIERR_NEW_REQUIRES_ALIAS (MCIERR_BASE + 43)
#define MCIERR_NOTIFY_ON_AUTO_OPEN (MCIERR_BASE + 44)
#define MCIERR_NO_ELEMENT_ALLOWED (MCIERR_BASE + 45)
#define MCIERR_NONAPPLICABLE_FUNCTION (MCIERR_BASE + 46)
#define MCIERR_ILLEGAL_FOR_AUTO_OPEN (MCIERR_BASE + 47)
#define MCIERR_FILENAME_REQUIRED (MCIERR_BASE + 48)
#define MCIERR_EXTRA_CHARACTERS (MCIERR_BASE + 49)
#define MCIERR_DEVICE_NOT_INSTALLED (MCIERR_BASE + 50)
#define MCIERR_GET_CD (MCIERR_BASE + 51)
#define MCIERR_SET_CD (MCIERR_BASE + 52)
#define MCIERR_SET_DRIVE (MCIERR_BASE + 53)
#define MCIERR_DEVICE_LENGTH (MCIERR_BASE + 54)
#define MCIERR_DEVICE_ORD_LENGTH (MCIERR_BASE + 55)
#define MCIERR_NO_INTEGER (MCIERR_BASE + 56)
#define MCIERR_WAVE_OUTPUTSINUSE (MCIERR_BASE + 64)
#define MCIERR_WAVE_SETOUTPUTINUSE (MCIERR_BASE + 65)
#define MCIERR_WAVE_INPUTSINUSE (MCIERR_BASE + 66)
#define MCIERR_WAVE_SETINPUTINUSE (MCIERR_BASE + 67)
#define MCIERR_WAVE_OUTPUTUNSPECIFIED (MCIERR_BASE + 68)
#define MCIERR_WAVE_INPUTUNSPECIFIED (MCIERR_BASE + 69)
#define MCIERR_WAVE_OUTPUTSUNSUITABLE (MCIERR_BASE + 70)
#define MCIERR_WAVE_SETOUTPUTUNSUITABLE (MCIERR_BASE + 71)
#define MCIERR_WAVE_INPUTSUNSUITABLE (MCIERR_BASE + 72)
#define MCIERR_WAVE_SETINPUTUNSUITABLE (MCIERR_BASE + 73)
#define MCIERR_SEQ_DIV_INCOMPATIBLE (MCIERR_BASE + 80)
#define MCIERR_SEQ_PORT_INUSE (MCIERR_BASE + 81)
#define MCIERR_SEQ_PORT_NONEXISTENT (MCIERR_BASE + 82)
#define MCIERR_SEQ_PORT_MAPNODEVICE (MCIERR_BASE + 83)
#define MCIERR_SEQ_PORT_MISCERROR (MCIERR_BASE + 84)
#define MCIERR_SEQ_TIMER (MCIERR_BASE + 85)
#define MCIERR_SEQ_PORTUNSPECIFIED (MCIERR_BASE + 86)
#define MCIERR_SEQ_NOMIDIPRESENT (MCIERR_BASE + 87)
#define MCIERR_NO_WINDOW (MCIERR_BASE + 90)
#define MCIERR_CREATEWINDOW (MCIERR_BASE + 91)
#define MCIERR_FILE_READ (MCIERR_BASE + 92)
/* SaveFile returns this when the target's symbolic links loop or cannot be read, or when the
   target is something other than a regular file, such as a device node or a pipe. */
#define MCIERR_FILE_WRITE (MCIERR_BASE + 93)
#define MCIERR_NO_IDENTITY (MCIERR_BASE + 94)

/* ---- Parameter records (byte-packed) ----------------------------------------------------------- */
#pragma pack(push, 1)

typedef struct tagMCI_GENERIC_PARMS {
  /* Since the records below also begin with this field, the callback can be read through this type
     whatever the command was, before the full record is known. */
  DWORD_PTR dwCallback;
} MCI_GENERIC_PARMS;

/* With 8-byte pointers the strings start at offsets 12, 20 and 28 and the record takes 36 bytes;
   natural alignment would make it 40. The pointers are therefore misaligned: read them through the
   record, not through a plain pointer to the field. */
typedef struct tagMCI_OPEN_PARMSA {
  DWORD_PTR dwCallback;
  /* Filled in by a successful open; the caller passes it as the device id of later commands. */
  MCIDEVICEID wDeviceID;
  const char* lpstrDeviceType;
  const char* lpstrElementName;
  const char* lpstrAlias;
} MCI_OPEN_PARMSA, MCI_OPEN_PARMS;

typedef struct tagMCI_PLAY_PARMS {
  DWORD_PTR dwCallback;
  DWORD dwFrom;
  DWORD dwTo;
} MCI_PLAY_PARMS;

typedef struct tagMCI_SEEK_PARMS {
  DWORD_PTR dwCallback;
  DWORD dwTo;
} MCI_SEEK_PARMS;

typedef struct tagMCI_STATUS_PARMS {
  DWORD_PTR dwCallback;
  /* Pointer wide because an answer can be a handle, as for MCI_ANIM_STATUS_HWND. The capabilities
     record below has a 32-bit dwReturn instead, so the two cannot share code that writes the
     answer. */
  DWORD_PTR dwReturn;
  DWORD dwItem;
  DWORD dwTrack;
} MCI_STATUS_PARMS;

typedef struct tagMCI_INFO_PARMSA {
  DWORD_PTR dwCallback;
  char* lpstrReturn;
  DWORD dwRetSize;
} MCI_INFO_PARMSA, MCI_INFO_PARMS;

typedef struct tagMCI_GETDEVCAPS_PARMS {
  DWORD_PTR dwCallback;
  DWORD dwReturn;
  DWORD dwItem;
} MCI_GETDEVCAPS_PARMS;

typedef struct tagMCI_SYSINFO_PARMSA {
  DWORD_PTR dwCallback;
  /* By the platform's convention MCI_SYSINFO_QUANTITY stores a DWORD count here rather than text,
     so the buffer must then hold at least four bytes. */
  char* lpstrReturn;
  DWORD dwRetSize;
  DWORD dwNumber;
  UINT wDeviceType;
} MCI_SYSINFO_PARMSA, MCI_SYSINFO_PARMS;

/* The waveform and sequencer set records start with these same three fields, so time format and
   audio settings can be handled through this type for those devices too. */
typedef struct tagMCI_SET_PARMS {
  DWORD_PTR dwCallback;
  DWORD dwTimeFormat;
  DWORD dwAudio;
} MCI_SET_PARMS;

typedef struct tagMCI_BREAK_PARMS {
  DWORD_PTR dwCallback;
  int32_t nVirtKey;
  HWND hwndBreak;
} MCI_BREAK_PARMS;

typedef struct tagMCI_SAVE_PARMSA {
  DWORD_PTR dwCallback;
  const char* lpfilename;
} MCI_SAVE_PARMSA, MCI_SAVE_PARMS;

typedef struct tagMCI_LOAD_PARMSA {
  DWORD_PTR dwCallback;
  const char* lpfilename;
} MCI_LOAD_PARMSA, MCI_LOAD_PARMS;

typedef struct tagMCI_RECORD_PARMS {
  DWORD_PTR dwCallback;
  DWORD dwFrom;
  DWORD dwTo;
} MCI_RECORD_PARMS;

/* Extends MCI_OPEN_PARMS, whose 36 bytes it repeats exactly. A caller may have passed the shorter
   record, so dwBufferSeconds at offset 36 may be read only when MCI_WAVE_OPEN_BUFFER is set. */
typedef struct tagMCI_WAVE_OPEN_PARMSA {
  DWORD_PTR dwCallback;
  MCIDEVICEID wDeviceID;
  const char* lpstrDeviceType;
  const char* lpstrElementName;
  const char* lpstrAlias;
  DWORD dwBufferSeconds;
} MCI_WAVE_OPEN_PARMSA, MCI_WAVE_OPEN_PARMS;

typedef struct tagMCI_WAVE_DELETE_PARMS {
  DWORD_PTR dwCallback;
  DWORD dwFrom;
  DWORD dwTo;
} MCI_WAVE_DELETE_PARMS;

typedef struct tagMCI_WAVE_SET_PARMS {
  DWORD_PTR dwCallback;
  DWORD dwTimeFormat;
  DWORD dwAudio;
  UINT wInput;
  UINT wOutput;
  WORD wFormatTag;
  /* The reserved words fill the 16-bit fields up to four bytes by hand, because packing adds no
     padding. Without this one nChannels would move from offset 28 to 26 and the fields after it
     would follow. */
  WORD wReserved2;
  WORD nChannels;
  WORD wReserved3;
  DWORD nSamplesPerSec;
  /* For PCM this is nSamplesPerSec times nBlockAlign, and nBlockAlign is channels times bits
     divided by 8: 16-bit stereo at 44100 gives 4 and 176400. */
  DWORD nAvgBytesPerSec;
  WORD nBlockAlign;
  WORD wReserved4;
  WORD wBitsPerSample;
  WORD wReserved5;
} MCI_WAVE_SET_PARMS;

typedef struct tagMCI_SEQ_SET_PARMS {
  DWORD_PTR dwCallback;
  DWORD dwTimeFormat;
  DWORD dwAudio;
  DWORD dwTempo;
  DWORD dwPort;
  DWORD dwSlave;
  DWORD dwMaster;
  DWORD dwOffset;
} MCI_SEQ_SET_PARMS;

/* Also begins like MCI_OPEN_PARMS, but offset 36 holds dwStyle where the waveform record has its
   buffer length, so the device type must be settled before the tail is read. */
typedef struct tagMCI_ANIM_OPEN_PARMSA {
  DWORD_PTR dwCallback;
  MCIDEVICEID wDeviceID;
  const char* lpstrDeviceType;
  const char* lpstrElementName;
  const char* lpstrAlias;
  DWORD dwStyle;
  HWND hWndParent;
} MCI_ANIM_OPEN_PARMSA, MCI_ANIM_OPEN_PARMS;

/* MCI_PLAY_PARMS with dwSpeed added at offset 16; a plain play record ends just before it. */
typedef struct tagMCI_ANIM_PLAY_PARMS {
  DWORD_PTR dwCallback;
  DWORD dwFrom;
  DWORD dwTo;
  DWORD dwSpeed;
} MCI_ANIM_PLAY_PARMS;

typedef struct tagMCI_ANIM_STEP_PARMS {
  DWORD_PTR dwCallback;
  /* Unsigned, so a backward step is expressed by MCI_ANIM_STEP_REVERSE and not by a negative
     count. */
  DWORD dwFrames;
} MCI_ANIM_STEP_PARMS;

/* The three fields are independent: MCI_ANIM_WINDOW_HWND, MCI_ANIM_WINDOW_STATE and
   MCI_ANIM_WINDOW_TEXT say which of them, in this order, the caller has set. */
typedef struct tagMCI_ANIM_WINDOW_PARMSA {
  DWORD_PTR dwCallback;
  HWND hWnd;
  UINT nCmdShow;
  const char* lpstrText;
} MCI_ANIM_WINDOW_PARMSA, MCI_ANIM_WINDOW_PARMS;

typedef struct tagMCI_ANIM_RECT_PARMS {
  DWORD_PTR dwCallback;
  RECT rc;
} MCI_ANIM_RECT_PARMS;

/* Matches MCI_ANIM_RECT_PARMS up to offset 24, where the drawing handle follows the 16-byte
   rectangle. */
typedef struct tagMCI_ANIM_UPDATE_PARMS {
  DWORD_PTR dwCallback;
  RECT rc;
  HDC hDC;
} MCI_ANIM_UPDATE_PARMS;

#pragma pack(pop)

/* ---- Entry points ---------------------------------------------------------------------------- */

/* Sends one command to a device (MCI_OPEN and MCI_SYSINFO to device 0). Returns 0 or an
 * MCIERR_* code; a failed command changes nothing and posts no notification. */
KW_MCI_API MCIERROR mciSendCommandA(MCIDEVICEID deviceId, UINT message, DWORD_PTR flags, DWORD_PTR params);

/* Copies the text of an error code into buffer (at most size bytes, NUL included). Returns
 * nonzero when the code is known; an unknown code leaves an empty string and returns 0. */
KW_MCI_API BOOL mciGetErrorStringA(MCIERROR error, char* buffer, UINT size);

/* The device id of an open device by its alias or element name, 0 when none. */
KW_MCI_API MCIDEVICEID mciGetDeviceIDA(const char* name);

#ifdef __cplusplus
}
#endif

#endif /* KW_MCI_MMSYSTEM_H */
