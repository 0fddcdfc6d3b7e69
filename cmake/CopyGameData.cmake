# Copies the sample game (data/) into the game tree's Data/ without losing
# what was changed there. Run as
#   cmake -DSOURCE=<data> -DTARGET=<Data> -DCOPIED=<record folder> -P CopyGameData.cmake
#
# COPIED keeps a copy of each file as it was last copied, so each file of
# data/ falls in one of these cases:
#   - not in Data/ yet, or Data/'s copy is still what was copied: Data/ takes
#     data/'s file (a change made in data/ arrives);
#   - changed in Data/ since it was copied (an edit there, or a file the game
#     wrote, such as the configuration Cfg:Save writes): Data/'s file is
#     kept; when data/'s file changed as well, a line says that both changed
#     and which one the game uses.
# Files only in Data/ are left alone. Nothing is ever overwritten that was
# changed in Data/.
foreach(variable SOURCE TARGET COPIED)
  if(NOT DEFINED ${variable})
    message(FATAL_ERROR "CopyGameData.cmake needs -D${variable}=...")
  endif()
endforeach()

file(GLOB_RECURSE files RELATIVE "${SOURCE}" "${SOURCE}/*")
foreach(name IN LISTS files)
  set(from "${SOURCE}/${name}")
  set(to "${TARGET}/${name}")
  set(record "${COPIED}/${name}")
  get_filename_component(to_folder "${to}" DIRECTORY)
  get_filename_component(record_folder "${record}" DIRECTORY)

  set(take TRUE)
  if(EXISTS "${to}")
    file(SHA256 "${to}" to_hash)
    file(SHA256 "${from}" from_hash)
    if(to_hash STREQUAL from_hash)
      set(take FALSE)
    elseif(EXISTS "${record}")
      file(SHA256 "${record}" record_hash)
      if(NOT to_hash STREQUAL record_hash)
        # Changed in Data/ since it was copied: kept.
        set(take FALSE)
        if(NOT from_hash STREQUAL record_hash)
          message(NOTICE "game data: ${name} changed both in data/ and in ${TARGET}/: "
                         "the game keeps using ${to}; delete it to take data/'s")
        endif()
      endif()
    else()
      # Data/ has a file this copy never made: kept.
      set(take FALSE)
      message(NOTICE "game data: ${to} was not copied from data/ and differs from it: kept; "
                     "delete it to take data/'s")
    endif()
  endif()
  if(take)
    file(MAKE_DIRECTORY "${to_folder}")
    file(COPY_FILE "${from}" "${to}")
  endif()
  if(take OR NOT EXISTS "${record}")
    if(take OR to_hash STREQUAL from_hash)
      file(MAKE_DIRECTORY "${record_folder}")
      file(COPY_FILE "${from}" "${record}")
    endif()
  endif()
endforeach()
