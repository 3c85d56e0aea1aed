# Run by cpack once it has made the packages (CPACK_POST_BUILD_SCRIPTS):
# packaging/normalize_packages.py takes out of them what the machine, the
# user, the umask and the moment put in.
execute_process(
  COMMAND ${CPACK_PYTHON} ${CPACK_NORMALIZE_PACKAGES} $ENV{SOURCE_DATE_EPOCH} ${CPACK_PACKAGE_FILES}
  COMMAND_ERROR_IS_FATAL ANY)
