# Runs at install time: writes the registry stand-in under the prefix chosen
# then (and under DESTDIR when packaging), naming that prefix's library
# directory. TARN_REGISTRY_TEMPLATE and TARN_REGISTRY_LIBDIR come from the build.
# A relative prefix is taken from the working directory, as the files are.
get_filename_component(tarn_prefix "${CMAKE_INSTALL_PREFIX}" ABSOLUTE)
if(IS_ABSOLUTE "${TARN_REGISTRY_LIBDIR}")
  set(TARN_REGISTRY_LIBRARIES "${TARN_REGISTRY_LIBDIR}")
else()
  set(TARN_REGISTRY_LIBRARIES "${tarn_prefix}/${TARN_REGISTRY_LIBDIR}")
endif()
set(tarn_registry "${CMAKE_INSTALL_PREFIX}/etc/tarn/registry")
message(STATUS "Installing: $ENV{DESTDIR}${tarn_registry}")
configure_file("${TARN_REGISTRY_TEMPLATE}" "$ENV{DESTDIR}${tarn_registry}" @ONLY)
# The manifest names files as the other install rules do, without DESTDIR.
list(APPEND CMAKE_INSTALL_MANIFEST_FILES "${tarn_registry}")
