# The demo simulator's endpoint, which a build has unless told otherwise.
get_filename_component(VALO_DEMO_GATEWAY_DIR "${CMAKE_CURRENT_LIST_DIR}/../tools/gateway-sim/demo"
                       ABSOLUTE)
set(VALO_DEMO_GATEWAY_BASE_URL "https://127.0.0.1:8443/VEZIR/api/")
set(VALO_DEMO_GATEWAY_ECHO_URL_1 "http://127.0.0.1:8081/")
set(VALO_DEMO_GATEWAY_ECHO_URL_2 "http://127.0.0.1:8082/")

# valo_check_gateway_endpoint(): checks the VALO_GATEWAY_* variables of the caller and sets
# VALO_GATEWAY_IS_DEMO there. A build whose envelope key is the demo simulator's is a demo
# build and may keep every demo default. Any other key makes a build for a real gateway,
# which must name the whole gateway: a demo address left beside a real key would send
# requests to this machine, and the demo CA left pinned would let anyone who has this
# repository (and so the demo CA's private key) pose as the gateway.
#
# Also runs as a script, for tests (what the command line leaves out is the demo default):
#   cmake [-DVALO_GATEWAY_...=...] -P CheckGatewayEndpoint.cmake
function(valo_check_gateway_endpoint)
  file(READ "${VALO_GATEWAY_PUBLIC_KEY_FILE}" key_pem)
  if(NOT key_pem MATCHES "-----BEGIN PUBLIC KEY-----")
    message(FATAL_ERROR "VALO_GATEWAY_PUBLIC_KEY_FILE (${VALO_GATEWAY_PUBLIC_KEY_FILE}) holds no "
                        "PEM public key (-----BEGIN PUBLIC KEY-----)")
  endif()
  file(READ "${VALO_DEMO_GATEWAY_DIR}/gateway-public.pem" demo_key_pem)
  if(key_pem STREQUAL demo_key_pem)
    set(VALO_GATEWAY_IS_DEMO true PARENT_SCOPE)
    return()
  endif()
  set(VALO_GATEWAY_IS_DEMO false PARENT_SCOPE)

  set(problems "")
  if(NOT VALO_GATEWAY_BASE_URL MATCHES "^https://[^/]+/(.*/)?$")
    string(APPEND problems "\n  VALO_GATEWAY_BASE_URL must be an https:// URL ending in /")
  endif()
  if(VALO_GATEWAY_BASE_URL STREQUAL VALO_DEMO_GATEWAY_BASE_URL)
    string(APPEND problems "\n  VALO_GATEWAY_BASE_URL is still the demo simulator's")
  endif()
  foreach(echo VALO_GATEWAY_ECHO_URL_1 VALO_GATEWAY_ECHO_URL_2)
    if(${echo} STREQUAL VALO_DEMO_GATEWAY_ECHO_URL_1 OR ${echo} STREQUAL VALO_DEMO_GATEWAY_ECHO_URL_2)
      string(APPEND problems "\n  ${echo} is still the demo simulator's")
    endif()
  endforeach()
  if(VALO_GATEWAY_CA_FILE)
    file(READ "${VALO_GATEWAY_CA_FILE}" ca_pem)
    file(READ "${VALO_DEMO_GATEWAY_DIR}/ca.pem" demo_ca_pem)
    if(ca_pem STREQUAL demo_ca_pem)
      string(APPEND problems "\n  VALO_GATEWAY_CA_FILE is still the demo CA (whose private key is "
             "public); name the gateway's CA, or set it empty for the system trust store alone")
    endif()
  endif()
  if(problems)
    message(FATAL_ERROR "A build for a real gateway (VALO_GATEWAY_PUBLIC_KEY_FILE is not the demo "
                        "key) names the whole gateway:${problems}")
  endif()
endfunction()

if(CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE)
  foreach(name BASE_URL ECHO_URL_1 ECHO_URL_2)
    if(NOT DEFINED VALO_GATEWAY_${name})
      set(VALO_GATEWAY_${name} "${VALO_DEMO_GATEWAY_${name}}")
    endif()
  endforeach()
  foreach(default "PUBLIC_KEY_FILE;gateway-public.pem" "CA_FILE;ca.pem")
    list(GET default 0 name)
    list(GET default 1 file)
    if(NOT DEFINED VALO_GATEWAY_${name})
      set(VALO_GATEWAY_${name} "${VALO_DEMO_GATEWAY_DIR}/${file}")
    endif()
  endforeach()
  valo_check_gateway_endpoint()
  if(VALO_GATEWAY_IS_DEMO)
    message(STATUS "demo gateway endpoint")
  else()
    message(STATUS "gateway endpoint of a real gateway")
  endif()
endif()
