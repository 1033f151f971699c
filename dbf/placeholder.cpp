// The DBF reader; filled by the reader itself.
