// The texts of the media control interface's error codes, as mciGetErrorStringA gives them:
// Windows-1252, in the language of the system's users.
#include <algorithm>
#include <cstring>
#include <vector>

#include "mci/Mmsystem.h"
#include "rtl/AnsiString.h"

using namespace rtl::literals;

namespace mci {

namespace {
// Turns numeric error codes into text for callers outside the library. The exported function hands
// the code to ErrorTextOf, which walks one fixed table and returns a pointer to the stored text or
// null, and then copies that text into the caller's buffer, cut to fit. The table is built on
// first use and not changed afterwards, so lookups need no lock and the pointers stay good until
// the program's statics are destroyed. Nothing here touches the device table, so a text can be
// asked for whether or not a device is open.
struct ErrorText {
  MCIERROR Code;
  rtl::AnsiString Text;
};

// Hands out a reference to a static inside the function. The first caller builds it, and C++ makes
// other threads that arrive meanwhile wait, so none of them sees a half-filled table.
const std::vector<ErrorText>& Texts() {
  // Each code should have one row: the search stops at the first match, so a second row for the
  // same code would not be found. Two codes may share a text, as MCIERR_DEVICE_LENGTH and
  // MCIERR_DEVICE_ORD_LENGTH do. MMSYSERR_NOERROR has a row too, so success also yields a text.
  static const std::vector<ErrorText> texts = {
      {MMSYSERR_NOERROR, "La orden se ha ejecutado correctamente."_ansi},
      {MCIERR_INVALID_DEVICE_ID,
       "El identificador de dispositivo no es válido. Use el que devolvió la apertura del dispositivo."_ansi},
      {MCIERR_UNRECOGNIZED_KEYWORD, "La orden lleva un indicador que el dispositivo no reconoce."_ansi},
      {MCIERR_UNRECOGNIZED_COMMAND, "El dispositivo no reconoce la orden."_ansi},
      {MCIERR_HARDWARE, "El dispositivo multimedia tiene un problema. Compruebe que funciona correctamente."_ansi},
      {MCIERR_INVALID_DEVICE_NAME,
       "El dispositivo indicado no está abierto o no lo reconoce el sistema multimedia."_ansi},
      {MCIERR_OUT_OF_MEMORY,
       "No hay memoria suficiente para esta tarea. Cierre alguna aplicación y vuelva a intentarlo."_ansi},
      {MCIERR_DEVICE_OPEN, "Este nombre de dispositivo ya está en uso como alias. Use un alias distinto."_ansi},
      {MCIERR_CANNOT_LOAD_DRIVER, "No se puede cargar el controlador del dispositivo."_ansi},
      {MCIERR_MISSING_COMMAND_STRING, "No se ha indicado ninguna orden."_ansi},
      {MCIERR_PARAM_OVERFLOW, "El texto devuelto no cabe en el espacio reservado. Amplíe el búfer."_ansi},
      {MCIERR_MISSING_STRING_ARGUMENT, "Falta un texto que la orden necesita."_ansi},
      {MCIERR_BAD_INTEGER, "El número indicado no es válido para esta orden."_ansi},
      {MCIERR_PARSER_INTERNAL, "El dispositivo devolvió un tipo de respuesta no válido."_ansi},
      {MCIERR_DRIVER_INTERNAL, "El controlador del dispositivo tiene un problema interno."_ansi},
      {MCIERR_MISSING_PARAMETER, "Falta un parámetro que la orden necesita."_ansi},
      {MCIERR_UNSUPPORTED_FUNCTION, "El dispositivo no admite esta orden."_ansi},
      {MCIERR_FILE_NOT_FOUND, "No se encuentra el archivo indicado. Compruebe la ruta y el nombre."_ansi},
      {MCIERR_DEVICE_NOT_READY, "El dispositivo no está preparado."_ansi},
      {MCIERR_INTERNAL, "Se produjo un problema al iniciar el sistema multimedia."_ansi},
      {MCIERR_DRIVER, "El controlador del dispositivo ha fallado."_ansi},
      {MCIERR_CANNOT_USE_ALL, "Esta orden no se puede enviar a todos los dispositivos a la vez."_ansi},
      {MCIERR_MULTIPLE, "Hubo errores en más de un dispositivo."_ansi},
      {MCIERR_EXTENSION_NOT_FOUND, "No se puede saber el tipo de dispositivo por la extensión del archivo."_ansi},
      {MCIERR_OUTOFRANGE, "El parámetro está fuera del intervalo admitido."_ansi},
      {MCIERR_FLAGS_NOT_COMPATIBLE, "Los parámetros indicados no se pueden usar juntos."_ansi},
      {MCIERR_FILE_NOT_SAVED, "No se puede guardar el archivo. Compruebe el espacio libre y los permisos."_ansi},
      {MCIERR_DEVICE_TYPE_REQUIRED,
       "No se encuentra el dispositivo. Compruebe que está instalado y bien configurado."_ansi},
      {MCIERR_DEVICE_LOCKED, "El dispositivo se está cerrando. Espere unos segundos y vuelva a intentarlo."_ansi},
      {MCIERR_DUPLICATE_ALIAS, "El alias indicado ya está en uso en esta aplicación."_ansi},
      {MCIERR_BAD_CONSTANT, "La constante indicada no es válida para esta orden."_ansi},
      {MCIERR_MUST_USE_SHAREABLE, "El dispositivo ya está en uso. Ábralo como compartible para usarlo a la vez."_ansi},
      {MCIERR_MISSING_DEVICE_NAME, "No se ha indicado ningún dispositivo."_ansi},
      {MCIERR_BAD_TIME_FORMAT, "El formato de tiempo indicado no es válido para este dispositivo."_ansi},
      {MCIERR_NO_CLOSING_QUOTE, "Falta la comilla de cierre."_ansi},
      {MCIERR_DUPLICATE_FLAGS, "Un parámetro se ha indicado dos veces."_ansi},
      {MCIERR_INVALID_FILE,
       "El archivo no se puede reproducir en este dispositivo: puede estar dañado o tener un formato incorrecto."_ansi},
      {MCIERR_NULL_PARAMETER_BLOCK, "Falta el bloque de parámetros de la orden."_ansi},
      {MCIERR_UNNAMED_RESOURCE, "No se puede guardar un archivo sin nombre. Indique un nombre."_ansi},
      {MCIERR_NEW_REQUIRES_ALIAS, "Un dispositivo nuevo necesita un alias."_ansi},
      {MCIERR_NOTIFY_ON_AUTO_OPEN, "No se puede pedir aviso a un dispositivo abierto automáticamente."_ansi},
      {MCIERR_NO_ELEMENT_ALLOWED, "Este dispositivo no usa archivos."_ansi},
      {MCIERR_NONAPPLICABLE_FUNCTION, "Las órdenes no se pueden ejecutar en el orden indicado."_ansi},
      {MCIERR_ILLEGAL_FOR_AUTO_OPEN, "Esta orden no se puede usar con un dispositivo abierto automáticamente."_ansi},
      {MCIERR_FILENAME_REQUIRED, "El nombre de archivo no es válido. Compruebe que sigue las reglas del sistema."_ansi},
      {MCIERR_EXTRA_CHARACTERS, "Sobran caracteres después de un texto entre comillas."_ansi},
      {MCIERR_DEVICE_NOT_INSTALLED, "El dispositivo indicado no está instalado en el sistema."_ansi},
      {MCIERR_GET_CD, "No se puede acceder al archivo o al dispositivo indicado."_ansi},
      {MCIERR_SET_CD, "No se puede acceder a la carpeta del dispositivo."_ansi},
      {MCIERR_SET_DRIVE, "No se puede acceder a la unidad del dispositivo."_ansi},
      {MCIERR_DEVICE_LENGTH, "El nombre del dispositivo o del controlador es demasiado largo."_ansi},
      {MCIERR_DEVICE_ORD_LENGTH, "El nombre del dispositivo o del controlador es demasiado largo."_ansi},
      {MCIERR_NO_INTEGER, "La orden necesita un número."_ansi},
      {MCIERR_WAVE_OUTPUTSINUSE, "Todos los dispositivos de salida de sonido están ocupados."_ansi},
      {MCIERR_WAVE_SETOUTPUTINUSE, "El dispositivo de salida de sonido elegido está ocupado."_ansi},
      {MCIERR_WAVE_INPUTSINUSE, "Todos los dispositivos de grabación de sonido están ocupados."_ansi},
      {MCIERR_WAVE_SETINPUTINUSE, "El dispositivo de grabación de sonido elegido está ocupado."_ansi},
      {MCIERR_WAVE_OUTPUTUNSPECIFIED, "No se ha elegido ningún dispositivo de salida de sonido."_ansi},
      {MCIERR_WAVE_INPUTUNSPECIFIED, "No se ha elegido ningún dispositivo de grabación de sonido."_ansi},
      {MCIERR_WAVE_OUTPUTSUNSUITABLE, "Ningún dispositivo de salida puede reproducir este formato de sonido."_ansi},
      {MCIERR_WAVE_SETOUTPUTUNSUITABLE, "El dispositivo de salida elegido no puede reproducir este formato."_ansi},
      {MCIERR_WAVE_INPUTSUNSUITABLE, "Ningún dispositivo de grabación puede grabar este formato de sonido."_ansi},
      {MCIERR_WAVE_SETINPUTUNSUITABLE, "El dispositivo de grabación elegido no puede grabar este formato."_ansi},
      {MCIERR_SEQ_DIV_INCOMPATIBLE, "El formato de tiempo del archivo MIDI no es compatible con el indicado."_ansi},
      {MCIERR_SEQ_PORT_INUSE, "El puerto MIDI indicado está ocupado."_ansi},
      {MCIERR_SEQ_PORT_NONEXISTENT, "El puerto MIDI indicado no existe."_ansi},
      {MCIERR_SEQ_PORT_MAPNODEVICE, "La configuración MIDI apunta a un dispositivo que no está instalado."_ansi},
      {MCIERR_SEQ_PORT_MISCERROR, "Se produjo un error en el puerto MIDI."_ansi},
      {MCIERR_SEQ_TIMER, "Todos los temporizadores multimedia están ocupados."_ansi},
      {MCIERR_SEQ_PORTUNSPECIFIED, "No hay ningún puerto MIDI elegido."_ansi},
      {MCIERR_SEQ_NOMIDIPRESENT, "No hay ningún dispositivo MIDI instalado."_ansi},
      {MCIERR_NO_WINDOW, "No hay ninguna ventana de imagen."_ansi},
      {MCIERR_CREATEWINDOW, "No se pudo crear o usar la ventana."_ansi},
      {MCIERR_FILE_READ, "No se puede leer el archivo indicado."_ansi},
      {MCIERR_FILE_WRITE, "No se puede escribir en el archivo indicado."_ansi},
      {MCIERR_NO_IDENTITY, "No se puede identificar el soporte del dispositivo."_ansi},
  };
  return texts;
}
}  // namespace

// Compares the code with one row after another. The result points into the static table: the
// caller must not free it and must test it for null, which stands for a code without a row.
const rtl::AnsiString* ErrorTextOf(MCIERROR code) {
  // The row is bound by reference because its address is returned; with a copy, the pointer would
  // refer to a loop variable that is gone after the return.
  for (auto& t : Texts())
    if (t.Code == code) return &t.Text;
  return nullptr;
}

}  // namespace mci

// Returns 1 when a text was written, even a shortened one, and 0 when the code is unknown or there
// is no room at all. The result doesn't tell the caller that a text was cut.
extern "C" KW_MCI_API BOOL mciGetErrorStringA(MCIERROR error, char* buffer, UINT size) {
  const rtl::AnsiString* text = mci::ErrorTextOf(error);
  // This test has to come before the writes below: with size 0 there is no byte even for the
  // terminator, and size - 1 would wrap round to the largest UINT.
  if (!buffer || size == 0) return 0;
  if (!text) {
    // The buffer has at least one byte here, so a caller that ignores the 0 result still reads an
    // empty string and not old contents.
    buffer[0] = 0;
    return 0;
  }
  // One byte is kept back for the terminator. The text of MCIERR_MISSING_COMMAND_STRING has 32
  // characters: size 9 gives min(32, 8) = 8 and the buffer gets "No se ha", while size 33 or more
  // takes all 32. With size 1, n is 0 and only the terminator is written. A character is one byte
  // in this code page, so a cut can't split one.
  const size_t n = std::min<size_t>(text->size(), size - 1);
  std::memcpy(buffer, text->data(), n);
  // memcpy adds no terminator, so it is set here; n is at most size - 1, which keeps this write
  // inside the buffer.
  buffer[n] = 0;
  return 1;
}
