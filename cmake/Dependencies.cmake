# The distribution's libraries the firmware calls (tools/setup-deps installs
# them): OpenSSL's libcrypto and cJSON. Found once, for every folder.
find_package(OpenSSL 3.0 REQUIRED COMPONENTS Crypto)
find_package(PkgConfig REQUIRED)
pkg_check_modules(CJSON REQUIRED GLOBAL IMPORTED_TARGET libcjson)

# The shared objects of these libraries: what a driver image may import
# besides the host platform (the image import check reads their symbols).
set(FW_DEPENDENCY_SHARED_LIBS ${OPENSSL_CRYPTO_LIBRARY} ${CJSON_LINK_LIBRARIES})
