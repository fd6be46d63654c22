# Rewrites the import library of the Windows DLL so that C hosts linking it
# reach the plain exports. The DLL exports them under their undecorated names,
# but a caller compiled with __stdcall asks for SetParameters@24 and the like;
# dlltool's --kill-at makes an import library whose symbols carry the
# decoration while the names it imports do not.
#   cmake -DDLLTOOL=... -DEXPORTS=exports.def -DDLL=x.dll -DIMPLIB=x.dll.a -P MingwImportLibrary.cmake
# EXPORTS is the linker's --output-def, whose aliases read "Name = Name@24".
cmake_minimum_required(VERSION 3.25)

file(READ "${EXPORTS}" definitions)
string(REGEX REPLACE "([A-Za-z_][A-Za-z0-9_]*) = ([A-Za-z_][A-Za-z0-9_]*@[0-9]+)" "\\2" definitions "${definitions}")
set(decorated "${EXPORTS}.decorated")
file(WRITE "${decorated}" "${definitions}")
get_filename_component(dllName "${DLL}" NAME)
execute_process(
  COMMAND "${DLLTOOL}" --input-def "${decorated}" --dllname "${dllName}" --output-lib "${IMPLIB}" --kill-at
  RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "dlltool could not write ${IMPLIB}")
endif()
