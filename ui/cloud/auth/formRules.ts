// The sign-in forms' own checks, run before anything is sent (the core decides
// in the end). Each form check answers the first failing text per field.
export const MIN_PASSWORD_LENGTH = 12;

const EMAIL_PATTERN = /^[a-zA-Z0-9._%+-]+@[a-zA-Z0-9.-]+\.[a-zA-Z]{2,}$/;

/** The address check shared by every form: "Email is required" or "Please enter a valid email address". */
export function emailError(email: string): string | null {
  const trimmed = email.trim();
  if (trimmed === "") return "Email is required";
  if (!EMAIL_PATTERN.test(trimmed)) return "Please enter a valid email address";
  return null;
}

export interface PasswordRequirement {
  label: string;
  met: boolean;
  failure: string;
}

/** The policy's four requirements, in order, as the password stands (length in UTF-16 code units). */
export function passwordRequirements(password: string): PasswordRequirement[] {
  return [
    {
      label: `At least ${MIN_PASSWORD_LENGTH} characters`,
      met: password.length >= MIN_PASSWORD_LENGTH,
      failure: `Password must be at least ${MIN_PASSWORD_LENGTH} characters`,
    },
    { label: "One uppercase letter", met: /[A-Z]/.test(password), failure: "Password must contain at least one uppercase letter" },
    { label: "One lowercase letter", met: /[a-z]/.test(password), failure: "Password must contain at least one lowercase letter" },
    { label: "One number", met: /[0-9]/.test(password), failure: "Password must contain at least one number" },
  ];
}

export type FieldErrors<Field extends string> = Partial<Record<Field, string>>;

export function signInErrors(email: string, password: string): FieldErrors<"email" | "password"> {
  const errors: FieldErrors<"email" | "password"> = {};
  const mail = emailError(email);
  if (mail) errors.email = mail;
  if (password === "") errors.password = "Password is required";
  return errors;
}

export function signUpErrors(email: string, password: string, confirmation: string): FieldErrors<"email" | "password" | "confirmPassword"> {
  const errors: FieldErrors<"email" | "password" | "confirmPassword"> = {};
  const mail = emailError(email);
  if (mail) errors.email = mail;
  if (password === "") errors.password = "Password is required";
  else {
    const unmet = passwordRequirements(password).find((r) => !r.met);
    if (unmet) errors.password = unmet.failure;
  }
  if (confirmation === "") errors.confirmPassword = "Please confirm your password";
  else if (confirmation !== password) errors.confirmPassword = "Passwords do not match";
  return errors;
}

export function resetErrors(email: string): FieldErrors<"email"> {
  const mail = emailError(email);
  return mail ? { email: mail } : {};
}

export const hasErrors = (errors: Record<string, string | undefined>) => Object.values(errors).some((e) => e !== undefined);
