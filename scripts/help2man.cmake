# Writes a program's manual page from its --help text, so that the two never disagree:
#   cmake -DPROGRAM=path -DNAME=kwshell -DVERSION=1.0 -DOUT=kwshell.1 -P help2man.cmake
# The help's first paragraph (its "usage:" lines) becomes the synopsis, its first line after
# that the one-line description, the rest the description, each paragraph kept as written.
execute_process(COMMAND ${PROGRAM} --help OUTPUT_VARIABLE help RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "${PROGRAM} --help exited with ${rc}")
endif()
string(FIND "${help}" "\n\n" split)
if(split EQUAL -1)
  set(usage "${help}")
  set(rest "")
else()
  string(SUBSTRING "${help}" 0 ${split} usage)
  math(EXPR from "${split} + 2")
  string(SUBSTRING "${help}" ${from} -1 rest)
endif()
string(REGEX REPLACE "(^|\n)usage: " "\\1" usage "${usage}")
string(REGEX REPLACE "\n +" "\n" usage "${usage}")
string(REGEX MATCH "^[^\n]*" summary "${rest}")
string(REGEX REPLACE "\\.$" "" summary "${summary}")
# roff: a backslash is written twice, a line starting with a dot or quote is escaped.
foreach(part usage rest summary)
  string(REPLACE "\\" "\\\\" ${part} "${${part}}")
  string(REGEX REPLACE "(^|\n)([.'])" "\\1\\\\&\\2" ${part} "${${part}}")
endforeach()
string(REPLACE "\n" "\n.br\n" usage "${usage}")
string(REGEX REPLACE "\n\n+" "\n.PP\n" rest "${rest}")
string(TOUPPER "${NAME}" upper)
file(WRITE ${OUT} ".TH ${upper} 1 \"\" \"Kestrelworks ${VERSION}\" \"Kestrelworks\"
.SH NAME
${NAME} \\- ${summary}
.SH SYNOPSIS
.nf
${usage}
.fi
.SH DESCRIPTION
${rest}
")
