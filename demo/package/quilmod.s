Quillmod demo package: placeholder for QUILMOD.S (string source).
The installer copies this file; its contents are not used.
