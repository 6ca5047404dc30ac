# Writes the manual page eqnet.1 from the help texts of the built command:
#   cmake -DEQNET=<eqnet> -DVERSION=<version> -DOUTPUT=<eqnet.1> -P man-page.cmake
# Each command's help (eqnet --help, eqnet statistics --help, ...) becomes a
# section of its own, kept as the command prints it.

function(help_of out)
  execute_process(COMMAND ${EQNET} ${ARGN} --help OUTPUT_VARIABLE text RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${EQNET} ${ARGN} --help failed (${status})")
  endif()
  # roff: a backslash is written \e, a minus sign \- (so that options copy
  # as typed); a line may not start with . or '.
  string(REPLACE "\\" "\\e" text "${text}")
  string(REPLACE "-" "\\-" text "${text}")
  string(REGEX REPLACE "(^|\n)([.'])" "\\1\\\\&\\2" text "${text}")
  string(REGEX REPLACE "\n$" "" text "${text}")
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

help_of(generation)
help_of(statistics statistics)
help_of(flow flow)
help_of(drainage drainage)
help_of(compare compare)

set(page ".TH EQNET 1 \"\" \"eqnet ${VERSION}\" \"User Commands\"
.SH NAME
eqnet \\- equivalent pore networks from pore and throat statistics, and their flow properties
.SH SYNOPSIS
.B eqnet
[\\fIoptions\\fR]
.br
.B eqnet statistics
(\\fIPREFIX\\fR | \\fB\\-\\-from\\fR \\fIDIR\\fR) [\\fIoptions\\fR]
.br
.B eqnet flow
[\\fIPREFIX\\fR] [\\fIoptions\\fR]
.br
.B eqnet drainage
[\\fIPREFIX\\fR] [\\fIoptions\\fR]
.br
.B eqnet compare
\\fIA\\fR \\fIB\\fR [\\fIoptions\\fR]
.SH DESCRIPTION
The sections below are the help texts the commands print with \\fB\\-\\-help\\fR.
.SH EQNET
.nf
${generation}
.fi
.SH EQNET STATISTICS
.nf
${statistics}
.fi
.SH EQNET FLOW
.nf
${flow}
.fi
.SH EQNET DRAINAGE
.nf
${drainage}
.fi
.SH EQNET COMPARE
.nf
${compare}
.fi
.SH EXIT STATUS
0 on success, 1 when a run fails (one line on standard output or standard error says why),
2 for a usage error.
")
file(WRITE "${OUTPUT}.new" "${page}")
file(RENAME "${OUTPUT}.new" "${OUTPUT}")
