# cmake -DINPUT=<text file> -DOUTPUT=<file> -P crlf.cmake
# Copies a text file with every line ending in CR LF, as MS-DOS text wants.
file(READ ${INPUT} text)
string(REPLACE "\r\n" "\n" text "${text}")
string(REPLACE "\n" "\r\n" text "${text}")
file(WRITE ${OUTPUT} "${text}")
