# FNV-1a, a header alone: the headless game (shell/) fingerprints the field with it.
add_library(nelup_fnv1a INTERFACE)
nelup_export_folder(nelup_fnv1a devices)
