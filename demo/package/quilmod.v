Quillmod demo package: placeholder for QUILMOD.V (script source).
The installer copies this file; its contents are not used.
